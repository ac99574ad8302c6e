/*
 * Runs a GStreamer pipeline from its text description and turns its bus messages into state a test
 * can ask for. Parse must succeed before the other calls, since they use the pipeline it stores.
 * Nothing watches the bus in the background: the end, the first error and the consumer notes
 * change only while ReadBus, RunToEnd or WaitForConsumer takes messages, each passing them through
 * Take.
 */
#include "tests/kestcamsink/test_pipeline.h"

#include <cstdlib>
#include <cstring>

namespace velmora::kest::camera::testing {

void UsePrivateRegistry() {
    setenv("GST_REGISTRY", KEST_GST_REGISTRY, 1);
}

bool LoadCameraSinkPlugin() {
    // The static initialiser runs once per process, so later calls return the first outcome
    // without loading again. The registry path is set before gst_init because GStreamer reads
    // GST_REGISTRY while it initialises.
    static const bool loaded = [] {
        UsePrivateRegistry();
        gst_init(nullptr, nullptr);
        // A plugin given from outside: the one a package holds.
        const char* override = std::getenv("KEST_CAMSINK_PLUGIN");
        const char* path = override != nullptr ? override : KEST_CAMSINK_PLUGIN;
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(path, &error);
        if (plugin == nullptr) {
            ADD_FAILURE() << path << ": " << (error ? error->message : "?");
            g_clear_error(&error);
            return false;
        }
        gst_object_unref(plugin);
        return true;
    }();
    return loaded;
}

TestPipeline::~TestPipeline() {
    if (pipeline_ == nullptr)
        return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

::testing::AssertionResult TestPipeline::Parse(const std::string& description) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch may set an error and still return a partly built pipeline. That counts as
    // failure here, and the destructor releases whatever was stored.
    if (error != nullptr) {
        const std::string text = error->message;
        g_clear_error(&error);
        return ::testing::AssertionFailure() << description << ": " << text;
    }
    if (pipeline_ == nullptr)
        return ::testing::AssertionFailure() << description << ": no pipeline";
    return ::testing::AssertionSuccess();
}

void TestPipeline::Play() {
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

GstElement* TestPipeline::Element(const char* name) const {
    // The bin keeps its own reference; the caller's use is within the pipeline's life.
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
    if (element != nullptr)
        gst_object_unref(element);
    return element;
}

// Takes over the caller's reference to the message and drops it at the end, so fields are copied
// out before that.
bool TestPipeline::Take(GstMessage* message) {
    bool more = true;
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            ended_ = true;
            more = false;
            break;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            // The first error is the cause; what follows are its consequences.
            if (!error_ && error != nullptr) {
                error_ = error->message;
                errorDomain_ = error->domain;
                errorCode_ = error->code;
            } else if (!error_) {
                // An empty text still makes the optional hold a value, so the reading loops stop
                // on an error that carries no details.
                error_ = "";
            }
            g_clear_error(&error);
            more = false;
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* fields = gst_message_get_structure(message);
            if (fields != nullptr &&
                std::strcmp(gst_structure_get_name(fields), "kest-camera-consumer") == 0) {
                ConsumerNote note;
                gboolean reading = FALSE;
                guint camera = 0;
                gst_structure_get_uint(fields, "camera", &camera);
                gst_structure_get_boolean(fields, "consumer", &reading);
                note.camera = camera;
                note.reading = reading != FALSE;
                consumer_.push_back(note);
            }
            break;
        }
        default:
            break;
    }
    gst_message_unref(message);
    return more;
}

void TestPipeline::ReadBus(std::chrono::milliseconds limit) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstClockTime wait = static_cast<GstClockTime>(limit.count()) * GST_MSECOND;
    while (GstMessage* message = gst_bus_timed_pop(bus, wait)) {
        // Only the first pop may wait; with the wait at zero, the rest just drains what is already
        // queued.
        wait = 0;
        if (!Take(message))
            break;
    }
    gst_object_unref(bus);
}

bool TestPipeline::RunToEnd(std::chrono::milliseconds limit) {
    ReadUntil(limit, [&] { return ended_; });
    return ended_;
}

bool TestPipeline::WaitForConsumer(bool reading, std::chrono::milliseconds limit) {
    // Only the latest note counts: after true then false, waiting for true reads on, while waiting
    // for false returns at once without touching the bus.
    auto seen = [&] { return !consumer_.empty() && consumer_.back().reading == reading; };
    ReadUntil(limit, seen);
    return seen();
}

}  // namespace velmora::kest::camera::testing
