// The plugin GStreamer loads from its plugin folder: one element, kestcamsink.
#include <gst/gst.h>

#include "tools/kestcamsink/kest_camera_sink.h"

namespace {

gboolean RegisterElements(GstPlugin* plugin) {
    return gst_element_register(plugin, "kestcamsink", GST_RANK_NONE, KEST_TYPE_CAMERA_SINK);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kestcamsink,
                  "Publishes video into Kest Camera, the virtual camera", RegisterElements,
                  KEST_CAMERA_VERSION, "MIT/X11", "Kest Camera", "https://kest-camera.invalid/")
