// kestcamsink: a GStreamer video sink that publishes every buffer it renders into one Kest
// Camera through the producer SDK, and tells the application, by an element message, when
// the camera gains or loses its consumer.
#pragma once

#include <gst/gst.h>
#include <gst/video/gstvideosink.h>

G_BEGIN_DECLS

#define KEST_TYPE_CAMERA_SINK (kest_camera_sink_get_type())
G_DECLARE_FINAL_TYPE(KestCameraSink, kest_camera_sink, KEST, CAMERA_SINK, GstVideoSink)

// The element message's structure name and its fields: "camera" (guint) and "consumer"
// (gboolean, whether an app reads the camera).
#define KEST_CAMERA_SINK_CONSUMER_MESSAGE "kest-camera-consumer"

G_END_DECLS
