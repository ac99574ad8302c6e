// A GStreamer pipeline of the test's own, made from gst-launch's notation, and what its bus
// says, read with a bound: errors with their text, the end of the stream, and the camera
// sink's consumer messages.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::kest::camera::testing {

// GStreamer's registry in the build folder, for this process and the programs it starts.
void UsePrivateRegistry();
// Loads the built plugin (or the one KEST_CAMSINK_PLUGIN names) into this process once;
// false when GStreamer refuses it.
bool LoadCameraSinkPlugin();

struct ConsumerNote {
    std::uint32_t camera = 0;
    bool reading = false;
};

class TestPipeline {
  public:
    TestPipeline() = default;
    TestPipeline(const TestPipeline&) = delete;
    TestPipeline& operator=(const TestPipeline&) = delete;
    // Back to NULL, which stops its threads, then released.
    ~TestPipeline();

    ::testing::AssertionResult Parse(const std::string& description);
    // Asks for PLAYING; a failure shows on the bus.
    void Play();
    GstElement* Element(const char* name) const;

    // Reads the bus until the stream ends or an error comes, for at most `limit`.
    // True on the end of the stream.
    bool RunToEnd(std::chrono::milliseconds limit);
    // Reads what the bus holds now, or waits for at most `limit` for one message.
    void ReadBus(std::chrono::milliseconds limit);
    // Reads the bus until a consumer message with `reading` comes, for at most `limit`.
    bool WaitForConsumer(bool reading, std::chrono::milliseconds limit);

    bool Ended() const { return ended_; }
    const std::optional<std::string>& Error() const { return error_; }
    // The first error's GError domain and code.
    GQuark ErrorDomain() const { return errorDomain_; }
    int ErrorCode() const { return errorCode_; }
    const std::vector<ConsumerNote>& ConsumerNotes() const { return consumer_; }

  private:
    // False once nothing more is to come: the end or an error.
    bool Take(GstMessage* message);

    // Takes messages until `done` holds, an error or the end came, or `limit` passed.
    template <class Condition>
    void ReadUntil(std::chrono::milliseconds limit, Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        GstBus* bus = gst_element_get_bus(pipeline_);
        while (!done() && !error_ && !ended_) {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            GstMessage* message = gst_bus_timed_pop(bus, static_cast<GstClockTime>(left.count()));
            if (message == nullptr)
                break;
            Take(message);
        }
        gst_object_unref(bus);
    }

    GstElement* pipeline_ = nullptr;
    bool ended_ = false;
    std::optional<std::string> error_;
    GQuark errorDomain_ = 0;
    int errorCode_ = 0;
    std::vector<ConsumerNote> consumer_;
};

}  // namespace velmora::kest::camera::testing
