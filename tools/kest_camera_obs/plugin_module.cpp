// The module OBS loads: the output, the Tools menu's dialog, and, once every module has
// loaded, the virtual camera's id where no other output took it.
#include <obs-frontend-api.h>
#include <obs-module.h>

#include "tools/kest_camera_obs/camera_dialog.h"
#include "tools/kest_camera_obs/camera_output.h"

OBS_DECLARE_MODULE()

namespace {

using velmora::kest::camera::obs::CameraDialog;
using velmora::kest::camera::obs::TheCameraDialog;

void OpenDialog(void*) {
    TheCameraDialog().Open();
}

void FrontendEvent(obs_frontend_event event, void*) {
    // The frontend frees outputs and sources before it unloads modules.
    if (event == OBS_FRONTEND_EVENT_EXIT)
        TheCameraDialog().Release();
}

}  // namespace

MODULE_EXPORT const char* obs_module_name(void) {
    return "Kest Camera";
}

MODULE_EXPORT const char* obs_module_description(void) {
    return "Feeds OBS's program video into Kest Camera, the PipeWire camera.";
}

bool obs_module_load(void) {
    velmora::kest::camera::obs::RegisterCameraOutput();
    CameraDialog::RegisterSource();
    CameraDialog::LoadChoice();
    obs_frontend_add_tools_menu_item("Kest Camera", OpenDialog, nullptr);
    obs_frontend_add_event_callback(FrontendEvent, nullptr);
    return true;
}

// After every module's load: v4l2loopback's virtual camera, where it loaded, keeps the id.
void obs_module_post_load(void) {
    if (velmora::kest::camera::obs::RegisterAsVirtualCameraWhereFree())
        blog(LOG_INFO, "[kest-camera-obs] OBS's virtual camera feeds Kest Camera");
    else
        blog(LOG_INFO,
             "[kest-camera-obs] another virtual camera is OBS's; Kest Camera is "
             "fed from Tools > Kest Camera");
}

void obs_module_unload(void) {
    TheCameraDialog().Release();
}
