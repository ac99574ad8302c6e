#include "tools/kestcamsink/kest_camera_sink.h"

#include <gst/video/gstvideosink.h>
#include <gst/video/video.h>

#include "producer/kest_producer.h"
#include "tools/kestcamsink/picture_from_frame.h"

namespace {

using velmora::kest::camera::camsink::AcceptedFormats;
using velmora::kest::camera::camsink::PictureOf;
using velmora::kest::camera::camsink::ProducerFormatOf;

GST_DEBUG_CATEGORY_STATIC(kest_camera_sink_debug);
#define GST_CAT_DEFAULT kest_camera_sink_debug

constexpr guint kDefaultCamera = 1;
// A camera that reads writes its heartbeat at every sample it makes, 30 or more a second:
// one second without one means nobody reads.
constexpr guint64 kConsumerMaxAgeMicroseconds = 1000000;

enum Property { kPropertyCamera = 1 };

// What the application was last told about the camera's consumer.
enum class ConsumerState { Untold, Reading, NotReading };

}  // namespace

struct _KestCameraSink {
    GstVideoSink parent;
    guint camera;  // under the object lock
    // Only between start and stop, on the streaming thread once started.
    KestProducer* producer;
    guint openedCamera;
    GstVideoInfo info;  // of the negotiated caps
    ConsumerState consumer;
};

G_DEFINE_TYPE(KestCameraSink, kest_camera_sink, GST_TYPE_VIDEO_SINK)

namespace {

void ReportConsumer(KestCameraSink* sink) {
    int alive = 0;
    if (kest_producer_consumer_alive(sink->producer, kConsumerMaxAgeMicroseconds, &alive) !=
        KEST_PRODUCER_OK)
        return;
    const ConsumerState now = alive != 0 ? ConsumerState::Reading : ConsumerState::NotReading;
    if (now == sink->consumer)
        return;
    sink->consumer = now;
    GstStructure* fields =
        gst_structure_new(KEST_CAMERA_SINK_CONSUMER_MESSAGE, "camera", G_TYPE_UINT,
                          sink->openedCamera, "consumer", G_TYPE_BOOLEAN, alive != 0, nullptr);
    gst_element_post_message(GST_ELEMENT(sink), gst_message_new_element(GST_OBJECT(sink), fields));
}

gboolean Start(GstBaseSink* base) {
    KestCameraSink* sink = KEST_CAMERA_SINK(base);
    GST_OBJECT_LOCK(sink);
    const guint camera = sink->camera;
    GST_OBJECT_UNLOCK(sink);
    KestProducer* producer = nullptr;
    const KestProducerResult result = kest_producer_open_camera(camera, &producer);
    // Without the channel yet the handle reaches it at a later publish.
    if (result != KEST_PRODUCER_OK && result != KEST_PRODUCER_NOT_YET_AVAILABLE) {
        kest_producer_close(producer);
        // A busy camera is in use by another producer, not at fault: GStreamer's own error
        // for that lets an application tell the two apart.
        if (result == KEST_PRODUCER_CAMERA_BUSY)
            GST_ELEMENT_ERROR(
                sink, RESOURCE, BUSY, ("%s", kest_producer_camera_result_message(camera, result)),
                ("kest_producer_open_camera(%u) gave %d", camera, static_cast<int>(result)));
        else
            GST_ELEMENT_ERROR(
                sink, RESOURCE, OPEN_WRITE,
                ("%s", kest_producer_camera_result_message(camera, result)),
                ("kest_producer_open_camera(%u) gave %d", camera, static_cast<int>(result)));
        return FALSE;
    }
    sink->producer = producer;
    sink->openedCamera = camera;
    sink->consumer = ConsumerState::Untold;
    return TRUE;
}

gboolean Stop(GstBaseSink* base) {
    KestCameraSink* sink = KEST_CAMERA_SINK(base);
    kest_producer_close(sink->producer);
    sink->producer = nullptr;
    return TRUE;
}

// Upstream may then hand buffers of any strides and plane offsets, which the video meta
// describes and the frame's map reads.
gboolean ProposeAllocation(GstBaseSink*, GstQuery* query) {
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return TRUE;
}

GstFlowReturn ShowFrame(GstVideoSink* base, GstBuffer* buffer) {
    KestCameraSink* sink = KEST_CAMERA_SINK(base);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &sink->info, buffer, GST_MAP_READ)) {
        GST_ELEMENT_ERROR(sink, STREAM, FAILED, ("Cannot read the video frame"),
                          ("gst_video_frame_map failed"));
        return GST_FLOW_ERROR;
    }
    const KestProducerPicture picture = PictureOf(frame);
    // The stamp travels with the picture to whoever reads the channel; GST_CLOCK_TIME_NONE
    // where the buffer has no time.
    const KestProducerResult result =
        kest_producer_publish_picture(sink->producer, &picture, GST_BUFFER_PTS(buffer));
    gst_video_frame_unmap(&frame);
    if (result == KEST_PRODUCER_OK) {
        ReportConsumer(sink);
        return GST_FLOW_OK;
    }
    // No camera has made the channel yet: the picture has nobody to go to.
    if (result == KEST_PRODUCER_NOT_YET_AVAILABLE)
        return GST_FLOW_OK;
    const char* text = kest_producer_camera_result_message(sink->openedCamera, result);
    // A handle that reaches the channel only at a publish may find the camera taken.
    if (result == KEST_PRODUCER_CAMERA_BUSY)
        GST_ELEMENT_ERROR(sink, RESOURCE, BUSY, ("%s", text),
                          ("kest_producer_publish_picture gave %d", static_cast<int>(result)));
    else
        GST_ELEMENT_ERROR(sink, STREAM, FAILED, ("%s", text),
                          ("kest_producer_publish_picture gave %d for %ux%u %s",
                           static_cast<int>(result), picture.width, picture.height,
                           gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&sink->info))));
    return GST_FLOW_ERROR;
}

gboolean SetInfo(GstVideoSink* base, GstCaps*, const GstVideoInfo* info) {
    if (ProducerFormatOf(GST_VIDEO_INFO_FORMAT(info)) == 0)
        return FALSE;
    KEST_CAMERA_SINK(base)->info = *info;
    return TRUE;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    KestCameraSink* sink = KEST_CAMERA_SINK(object);
    switch (id) {
        case kPropertyCamera:
            GST_OBJECT_LOCK(sink);
            sink->camera = g_value_get_uint(value);
            GST_OBJECT_UNLOCK(sink);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    KestCameraSink* sink = KEST_CAMERA_SINK(object);
    switch (id) {
        case kPropertyCamera:
            GST_OBJECT_LOCK(sink);
            g_value_set_uint(value, sink->camera);
            GST_OBJECT_UNLOCK(sink);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

}  // namespace

static void kest_camera_sink_class_init(KestCameraSinkClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstBaseSinkClass* baseSinkClass = GST_BASE_SINK_CLASS(klass);
    GstVideoSinkClass* videoSinkClass = GST_VIDEO_SINK_CLASS(klass);

    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    // Any number goes in, so that a wrong one fails with the camera's own words rather than a
    // warning that leaves the default camera in place.
    g_object_class_install_property(
        objectClass, kPropertyCamera,
        g_param_spec_uint("camera", "Camera",
                          "Number of the Kest Camera to publish into, 1 to 8 (\"Kest Camera 2\" "
                          "is 2); read when the element starts",
                          0, G_MAXUINT, kDefaultCamera,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                   GST_PARAM_MUTABLE_READY)));

    gst_element_class_set_static_metadata(
        elementClass, "Kest Camera sink", "Sink/Video",
        "Publishes video into a Kest Camera virtual camera, where browsers and call apps see it "
        "(scaled to fit 1920x1080, proportions kept). Posts a \"" KEST_CAMERA_SINK_CONSUMER_MESSAGE
        "\" element message with the fields camera (guint) and consumer (gboolean) when an app "
        "starts or stops reading the camera",
        "Kest Camera maintainers <kest-camera@velmora.invalid>");
    gchar* caps = g_strdup_printf(
        "video/x-raw, format = (string) %s, width = (int) [ %d, %d ], height = (int) [ %d, %d ], "
        "framerate = (fraction) [ 0/1, MAX ]",
        AcceptedFormats(), KEST_PRODUCER_MIN_SIDE, KEST_PRODUCER_MAX_WIDTH, KEST_PRODUCER_MIN_SIDE,
        KEST_PRODUCER_MAX_HEIGHT);
    gst_element_class_add_pad_template(
        elementClass,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, gst_caps_from_string(caps)));
    g_free(caps);

    baseSinkClass->start = Start;
    baseSinkClass->stop = Stop;
    baseSinkClass->propose_allocation = ProposeAllocation;
    videoSinkClass->set_info = SetInfo;
    videoSinkClass->show_frame = ShowFrame;

    GST_DEBUG_CATEGORY_INIT(kest_camera_sink_debug, "kestcamsink", 0, "Kest Camera sink");
}

static void kest_camera_sink_init(KestCameraSink* sink) {
    sink->camera = kDefaultCamera;
    sink->producer = nullptr;
    sink->openedCamera = kDefaultCamera;
    gst_video_info_init(&sink->info);
    sink->consumer = ConsumerState::Untold;
}
