// The camera against a producer in another process publishing at full speed, and against two
// writers of one camera at once that ignore its writer lock: every RGB32 sample must be
// exactly one published frame or the placeholder, never a mix.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "server/library_exports.h"
#include "tests/stress/checked_frames.h"
#include "tests/stress/rgb32_camera.h"
#include "tests/stress/stress_control.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::camera {
namespace {

// Bounded by counts. The optimised portable build proves the long figures; the sanitizer
// builds, where a sample costs far more, run short ones of their own. Under AddressSanitizer
// a sample costs about 15 ms (three copies of a frame into fresh pages, against a producer
// saturating the memory bus), so the rewriting producer, whose reads mostly fail and cost as
// much, gets fewer. ThreadSanitizer checks every byte a copy touches, some 150 ms a sample,
// and sees only this process's side. Under Wine, whose clock cannot be driven, every sample
// waits for its frame time: both get fewer there, some fifteen seconds at 60 per second.
struct Mode {
    const char* name;
    unsigned samples;
};
// The two writers of one camera fill the memory bus twice over; their samples cost as the
// steady ones do.
#if defined(_WIN32)
constexpr Mode kModes[] = {{"steady", 600}, {"rewrite", 300}};
constexpr unsigned kTwoWriterSamples = 600;
#elif defined(__SANITIZE_THREAD__)
constexpr Mode kModes[] = {{"steady", 400}, {"rewrite", 200}};
constexpr unsigned kTwoWriterSamples = 400;
#elif defined(__SANITIZE_ADDRESS__)
constexpr Mode kModes[] = {{"steady", 600}, {"rewrite", 300}};
constexpr unsigned kTwoWriterSamples = 600;
#else
constexpr Mode kModes[] = {{"steady", 10000}, {"rewrite", 2500}};
constexpr unsigned kTwoWriterSamples = 10000;
#endif

struct Figures {
    unsigned checked = 0;
    unsigned whole = 0;
    unsigned placeholders = 0;
    unsigned torn = 0;
    unsigned distinctFrames = 0;  // whole frames that differ from the sample before
};

class StressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        testing::RemoveSection(kFrameChannelName);
        controlName_ = "Local\\kest-stress-control-" + std::to_string(ProcessNumber());
        ASSERT_TRUE(control_.Create(controlName_));

        ASSERT_NO_FATAL_FAILURE(camera_.Start());
    }

    void TearDown() override {
        if (control_.Published() != 0 || producerStarted_)
            control_.RequestStop();
        camera_.Close();
        // Released samples hand their buffers back on the platform's callback threads.
        EXPECT_TRUE(velmora::kest::testing::WaitUntil([] { return DllCanUnloadNow() == S_OK; }));
        testing::RemoveSection(kFrameChannelName);
        testing::RemoveSection(Wide(controlName_).c_str());
    }

    static unsigned long ProcessNumber() {
        const testing::WideString unique = testing::ProcessUniqueName("x");
        return std::stoul(std::string(unique.begin() + unique.rfind('-') + 1, unique.end()));
    }

    static testing::WideString Wide(const std::string& text) {
        return testing::WideString(text.begin(), text.end());
    }

    bool StartProducer(testing::ChildProcess& producer, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {testing::ObjectNamespaceArgument(), controlName_});
        const bool started =
            producer.Start(testing::ProgramBesideThisOne("torn_frame_producer"), arguments);
        producerStarted_ = producerStarted_ || started;
        return started;
    }

    Figures Stress(const std::string& mode, unsigned samples) {
        Figures figures;
        testing::ChildProcess producer;
        if (!StartProducer(producer, {mode})) {
            ADD_FAILURE() << "the producer did not start";
            return figures;
        }
        std::uint64_t previous = 0;
        for (unsigned i = 0; i < samples; ++i) {
            std::uint64_t frame = 0;
            switch (camera_.NextSample(frame)) {
                case testing::SampleKind::WholeFrame:
                    ++figures.whole;
                    if (frame != previous)
                        ++figures.distinctFrames;
                    break;
                case testing::SampleKind::Placeholder:
                    ++figures.placeholders;
                    break;
                case testing::SampleKind::Torn:
                    ++figures.torn;
                    break;
            }
            previous = frame;
            ++figures.checked;
            if (producer.HasExited())
                break;
        }
        control_.RequestStop();
        EXPECT_EQ(producer.Wait(), 0) << "the producer gave up or failed";
        std::printf(
            "torn-frame stress (%s): %u samples checked, %u torn, %u whole frames "
            "(%u distinct), %u placeholders; %llu frames published\n",
            mode.c_str(), figures.checked, figures.torn, figures.whole, figures.distinctFrames,
            figures.placeholders, static_cast<unsigned long long>(control_.Published()));
        return figures;
    }

    std::string controlName_;
    testing::StressControl control_;
    bool producerStarted_ = false;
    testing::Rgb32Camera camera_;
};

class TornFrameStressTest : public StressTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(TornFrameStressTest, EverySampleIsOneWholeFrameOrThePlaceholder) {
    const Figures figures = Stress(GetParam().name, GetParam().samples);
    EXPECT_EQ(figures.checked, GetParam().samples) << "the producer ended before the camera";
    EXPECT_EQ(figures.torn, 0u);
    EXPECT_GT(figures.distinctFrames, 1u) << "the producer's frames never reached a sample";
}

INSTANTIATE_TEST_SUITE_P(Producers, TornFrameStressTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Two writers that take no writer lock and number their frames alike, so that they meet in
// every slot: each takes a slot only by its even-to-odd exchange, so no sample mixes them.
TEST_F(StressTest, TwoWritersOfOneCameraNeverMixTheirPictures) {
    testing::ChildProcess writers[2];
    ASSERT_TRUE(StartProducer(writers[0], {"twin", "1"}));
    ASSERT_TRUE(StartProducer(writers[1], {"twin", "2"}));
    Figures figures;
    unsigned shownByWriter[2] = {0, 0};
    for (unsigned i = 0; i < kTwoWriterSamples; ++i) {
        std::uint64_t frame = 0;
        switch (camera_.NextSample(frame)) {
            case testing::SampleKind::WholeFrame:
                ++figures.whole;
                if (const std::uint64_t writer = frame >> 32; writer == 1 || writer == 2)
                    ++shownByWriter[writer - 1];
                break;
            case testing::SampleKind::Placeholder:
                ++figures.placeholders;
                break;
            case testing::SampleKind::Torn:
                ++figures.torn;
                break;
        }
        ++figures.checked;
        if (writers[0].HasExited() || writers[1].HasExited())
            break;
    }
    control_.RequestStop();
    EXPECT_EQ(writers[0].Wait(), 0);
    EXPECT_EQ(writers[1].Wait(), 0);
    std::printf(
        "two writers of one camera: %u samples checked, %u torn, %u whole frames (%u of "
        "the first writer, %u of the second), %u placeholders\n",
        figures.checked, figures.torn, figures.whole, shownByWriter[0], shownByWriter[1],
        figures.placeholders);
    EXPECT_EQ(figures.checked, kTwoWriterSamples) << "a writer ended before the camera";
    EXPECT_EQ(figures.torn, 0u);
    EXPECT_EQ(shownByWriter[0] + shownByWriter[1], figures.whole) << "frames of neither writer";
    EXPECT_GT(shownByWriter[0], 0u) << "the first writer never reached a sample";
    EXPECT_GT(shownByWriter[1], 0u) << "the second writer never reached a sample";
}

}  // namespace
}  // namespace velmora::kest::camera
