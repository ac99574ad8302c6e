#include "tools/kest_camera_obs/camera_dialog.h"

#include <obs-frontend-api.h>
#include <obs-module.h>
#include <util/platform.h>

#include "tools/kest_camera_obs/camera_output.h"

namespace velmora::kest::camera::obs {

namespace {

constexpr const char* kSourceId = "kest_camera_settings";
constexpr const char* kCameraSetting = "camera";
constexpr const char* kChoiceFile = "camera.json";

void SaveChoice(std::uint32_t camera) {
    char* path = obs_module_config_path(kChoiceFile);
    char* folder = obs_module_config_path("");
    if (path != nullptr && folder != nullptr && os_mkdirs(folder) != MKDIR_ERROR) {
        obs_data_t* data = obs_data_create();
        obs_data_set_int(data, kCameraSetting, camera);
        obs_data_save_json_safe(data, path, "tmp", "bak");
        obs_data_release(data);
    }
    bfree(folder);
    bfree(path);
}

const char* SourceName(void*) {
    return "Kest Camera";
}

void* CreateSource(obs_data_t*, obs_source_t*) {
    return &TheCameraDialog();
}

void DestroySource(void*) {}

void UpdateSource(void*, obs_data_t* settings) {
    SetChosenCamera(obs_data_get_int(settings, kCameraSetting));
    SaveChoice(ChosenCamera());
}

// The button's text and the status line as they stand now.
void ShowState(obs_properties_t* properties, const CameraDialog& dialog) {
    obs_property_set_description(obs_properties_get(properties, "toggle"),
                                 dialog.Running() ? "Stop" : "Start");
    obs_property_t* line = obs_properties_get(properties, "status");
    obs_property_set_description(line, dialog.Status().c_str());
    obs_property_text_set_info_type(line,
                                    dialog.Refused() ? OBS_TEXT_INFO_ERROR : OBS_TEXT_INFO_NORMAL);
}

bool ToggleClicked(obs_properties_t* properties, obs_property_t*, void* data) {
    auto* dialog = static_cast<CameraDialog*>(data);
    dialog->Toggle();
    // OBS's properties window draws the same properties again, not the source's anew.
    ShowState(properties, *dialog);
    return true;
}

obs_properties_t* SourceProperties(void* data) {
    obs_properties_t* properties = obs_properties_create();
    obs_properties_add_int(properties, kCameraSetting, "Camera", 1, KEST_PRODUCER_CAMERA_COUNT, 1);
    obs_properties_add_button(properties, "toggle", "Start", ToggleClicked);
    obs_properties_add_text(properties, "status", "", OBS_TEXT_INFO);
    ShowState(properties, *static_cast<CameraDialog*>(data));
    return properties;
}

}  // namespace

CameraDialog& TheCameraDialog() {
    static CameraDialog dialog;
    return dialog;
}

void CameraDialog::RegisterSource() {
    obs_source_info info{};
    info.id = kSourceId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Not offered in the Add Source menu: it is reached through Tools alone.
    info.output_flags = OBS_SOURCE_CAP_DISABLED;
    info.get_name = SourceName;
    info.create = CreateSource;
    info.destroy = DestroySource;
    info.update = UpdateSource;
    info.get_properties = SourceProperties;
    obs_register_source(&info);
}

void CameraDialog::LoadChoice() {
    char* path = obs_module_config_path(kChoiceFile);
    if (path != nullptr) {
        if (obs_data_t* data = obs_data_create_from_json_file_safe(path, "bak")) {
            SetChosenCamera(obs_data_get_int(data, kCameraSetting));
            obs_data_release(data);
        }
    }
    bfree(path);
}

obs_source_t* CameraDialog::Source() {
    if (source_ == nullptr) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, kCameraSetting, ChosenCamera());
        source_ = obs_source_create_private(kSourceId, "Kest Camera", settings);
        obs_data_release(settings);
    }
    return source_;
}

void CameraDialog::Open() {
    obs_frontend_open_source_properties(Source());
}

bool CameraDialog::Running() const {
    return output_ != nullptr &&
           static_cast<CameraOutput*>(obs_obj_get_data(output_))->Camera() != 0;
}

bool CameraDialog::Toggle() {
    refusal_.clear();
    if (Running()) {
        obs_output_stop(output_);
        return true;
    }
    if (output_ == nullptr)
        output_ = obs_output_create(kCameraOutputId, "Kest Camera", nullptr, nullptr);
    if (output_ == nullptr) {
        refusal_ = "OBS could not make the Kest Camera output";
        return false;
    }
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, kCameraSetting, ChosenCamera());
    obs_output_update(output_, settings);
    obs_data_release(settings);
    if (obs_output_start(output_))
        return true;
    const char* error = obs_output_get_last_error(output_);
    refusal_ = error != nullptr && *error != '\0' ? error : "OBS could not start the output";
    return false;
}

std::string CameraDialog::Status() const {
    if (!refusal_.empty())
        return refusal_;
    if (!Running())
        return "Stopped. Start feeds the chosen camera with OBS's program video.";
    const auto* output = static_cast<CameraOutput*>(obs_obj_get_data(output_));
    std::string status = "Feeding Kest Camera " + std::to_string(output->Camera());
    switch (output->Consumer()) {
        case ConsumerState::Reading:
            return status + ": an app reads it.";
        case ConsumerState::NoneReading:
            return status + ": no app reads it yet.";
        case ConsumerState::Unknown:
            break;
    }
    return status + ".";
}

void CameraDialog::Release() {
    if (output_ != nullptr) {
        if (Running())
            obs_output_stop(output_);
        obs_output_release(std::exchange(output_, nullptr));
    }
    obs_source_release(std::exchange(source_, nullptr));
}

}  // namespace velmora::kest::camera::obs
