// What kestcamsink adds per frame on top of the SDK: the element, registered in this
// process and fed by a pad of the benchmark's own (GStreamer's base sink, the frame's map,
// the publish and the consumer check), against the SDK's publish of the same picture, and
// memcpy of one 1080p BGRA frame, all in the same run.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/frame_baseline.h"
#include "bench/support/private_channels.h"
#include "producer/kest_producer.h"
#include "tools/kestcamsink/kest_camera_sink.h"

namespace velmora::kest::camera {
namespace {

using bench::kMemcpyName;
using bench::Noise;
const char* const kSdkBgraName = "Sdk/Bgra/1920x1080";
const char* const kSdkI420Name = "Sdk/I420/1280x720";

// A picture laid out as GStreamer lays out its caps' default frame, which both sides read.
struct Format {
    const char* caps;
    KestProducerPixelFormat format;
    std::uint32_t width, height;
};

constexpr Format kBgra = {"video/x-raw,format=BGRA,width=1920,height=1080,framerate=60/1",
                          KEST_PRODUCER_FORMAT_BGRA, 1920, 1080};
constexpr Format kI420 = {"video/x-raw,format=I420,width=1280,height=720,framerate=60/1",
                          KEST_PRODUCER_FORMAT_I420, 1280, 720};

struct Picture {
    std::vector<std::uint8_t> bytes;
    KestProducerPicture picture{};
};

// Tight rows, planes one after the other: GStreamer's default layout at these sizes.
Picture MakePicture(const Format& format) {
    Picture made;
    made.picture.width = format.width;
    made.picture.height = format.height;
    made.picture.format = format.format;
    const std::size_t luma = std::size_t(format.width) * format.height;
    if (format.format == KEST_PRODUCER_FORMAT_I420) {
        made.bytes = Noise(luma * 3 / 2);
        made.picture.planes[0] = made.bytes.data();
        made.picture.planes[1] = made.bytes.data() + luma;
        made.picture.planes[2] = made.bytes.data() + luma * 5 / 4;
        made.picture.strides[0] = format.width;
        made.picture.strides[1] = made.picture.strides[2] = format.width / 2;
    } else {
        made.bytes = Noise(luma * 4);
        made.picture.planes[0] = made.bytes.data();
        made.picture.strides[0] = std::size_t(format.width) * 4;
    }
    return made;
}

void SdkPublish(benchmark::State& state, const Format& format) {
    const Picture picture = MakePicture(format);
    KestProducer* producer = nullptr;
    if (kest_producer_open(&producer) != KEST_PRODUCER_OK) {
        state.SkipWithError("no frame channel");
        return;
    }
    std::uint64_t stamp = 0;
    // Once before timing: the working memory and the slots' first page faults.
    for (int slot = 0; slot < 3; ++slot)
        kest_producer_publish_picture(producer, &picture.picture, ++stamp);
    // The element asks after the consumer once a frame: the SDK's answer is part of its cost,
    // not of this baseline's.
    for (auto _ : state) {
        if (kest_producer_publish_picture(producer, &picture.picture, ++stamp) !=
            KEST_PRODUCER_OK) {
            state.SkipWithError("the SDK refused the picture");
            break;
        }
        benchmark::ClobberMemory();
    }
    kest_producer_close(producer);
}

// The element alone, PLAYING without a pipeline or clock, fed through a linked pad: what a
// pipeline's streaming thread spends in it for each buffer.
void ElementPublish(benchmark::State& state, const Format& format) {
    Picture picture = MakePicture(format);
    GstElement* sink = gst_element_factory_make("kestcamsink", nullptr);
    GstPad* source = gst_pad_new("src", GST_PAD_SRC);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_pad_set_active(source, TRUE);
    gst_pad_link(source, sinkPad);
    gst_object_unref(sinkPad);
    if (gst_element_set_state(sink, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        state.SkipWithError("kestcamsink did not start");
    } else {
        gst_pad_push_event(source, gst_event_new_stream_start("bench"));
        GstCaps* caps = gst_caps_from_string(format.caps);
        gst_pad_push_event(source, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(source, gst_event_new_segment(&segment));
        // One buffer over the picture's bytes, handed on anew for every frame as a source
        // that keeps its own pool would.
        GstBuffer* buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY,
                                                        picture.bytes.data(), picture.bytes.size(),
                                                        0, picture.bytes.size(), nullptr, nullptr);
        GST_BUFFER_PTS(buffer) = 0;
        for (int slot = 0; slot < 3; ++slot)
            gst_pad_push(source, gst_buffer_ref(buffer));
        for (auto _ : state) {
            if (gst_pad_push(source, gst_buffer_ref(buffer)) != GST_FLOW_OK) {
                state.SkipWithError("kestcamsink refused the buffer");
                break;
            }
            benchmark::ClobberMemory();
        }
        gst_buffer_unref(buffer);
    }
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(source);
    gst_object_unref(sink);
}

void Register() {
    const auto configure = [](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMicrosecond)->UseRealTime();
    };
    configure(benchmark::RegisterBenchmark(kMemcpyName, bench::MemcpyFrame));
    configure(benchmark::RegisterBenchmark(kSdkBgraName, SdkPublish, kBgra));
    configure(benchmark::RegisterBenchmark("Element/Bgra/1920x1080", ElementPublish, kBgra));
    configure(benchmark::RegisterBenchmark(kSdkI420Name, SdkPublish, kI420));
    configure(benchmark::RegisterBenchmark("Element/I420/1280x720", ElementPublish, kI420));
}

}  // namespace
}  // namespace velmora::kest::camera

int main(int argc, char** argv) {
    using namespace velmora::kest;
    gst_init(nullptr, nullptr);
    if (!gst_element_register(nullptr, "kestcamsink", GST_RANK_NONE, KEST_TYPE_CAMERA_SINK))
        return 1;
    camera::Register();
    return bench::RunOnPrivateChannels(argc, argv,
                                       {{"x_memcpy", camera::kMemcpyName},
                                        {"x_sdk_bgra", camera::kSdkBgraName},
                                        {"x_sdk_i420", camera::kSdkI420Name}});
}
