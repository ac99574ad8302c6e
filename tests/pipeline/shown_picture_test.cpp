// Which buffer holds the picture shown: each step's answer, and the invariants over every
// sequence of steps.
#include "pipeline/shown_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::kest::camera {
namespace {

using Holder = ShownPicture::Holder;

const VideoMode& kNv12 = kVideoModes[0];
const VideoMode& kYuy2 = kVideoModes[2];

struct Step {
    const char* name;
    std::function<void(ShownPicture&)> apply;
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"placeholder", [](ShownPicture& s) { s.PlaceholderInStaging(); }},
        {"placeholder+nv12", [](ShownPicture& s) { s.PlaceholderInStaging(&kNv12); }},
        {"frame in staging", [](ShownPicture& s) { s.NewFrameInStaging(); }},
        {"frame in nv12 only", [](ShownPicture& s) { s.NewFrameInKeptOnly(kNv12); }},
        {"frame in yuy2 only", [](ShownPicture& s) { s.NewFrameInKeptOnly(kYuy2); }},
        {"read again", [](ShownPicture& s) { s.SameFrameReadAgain(); }},
        {"kept overwritten", [](ShownPicture& s) { s.KeptOverwritten(); }},
        {"nv12 made", [](ShownPicture& s) { s.KeptMadeFromStaging(kNv12); }},
        {"yuy2 made", [](ShownPicture& s) { s.KeptMadeFromStaging(kYuy2); }},
    };
    return steps;
}

struct Expected {
    Holder where;
    const VideoMode* kept;  // the one mode whose kept picture holds it, or none
};

void ExpectState(const ShownPicture& shown, const Expected& expected) {
    EXPECT_EQ(shown.Where(), expected.where);
    EXPECT_EQ(shown.StagingHoldsIt(),
              expected.where == Holder::Placeholder || expected.where == Holder::Frame);
    EXPECT_EQ(shown.IsPlaceholder(), expected.where == Holder::Placeholder);
    EXPECT_EQ(shown.KeptHolds(kNv12), expected.kept == &kNv12);
    EXPECT_EQ(shown.KeptHolds(kYuy2), expected.kept == &kYuy2);
}

// Steps by name, from a new value, and what they leave.
TEST(ShownPictureTest, EachStepLeavesWhatItSays) {
    struct Case {
        std::vector<const char*> steps;
        Expected expected;
    };
    const Case cases[] = {
        {{}, {Holder::Placeholder, nullptr}},
        {{"placeholder+nv12"}, {Holder::Placeholder, &kNv12}},
        {{"frame in nv12 only"}, {Holder::KeptOnly, &kNv12}},
        // Read again, the same frame keeps its kept picture of use.
        {{"frame in yuy2 only", "read again"}, {Holder::Frame, &kYuy2}},
        // A new frame forgets a kept picture of the old one.
        {{"frame in nv12 only", "frame in staging"}, {Holder::Frame, nullptr}},
        {{"placeholder+nv12", "frame in yuy2 only"}, {Holder::KeptOnly, &kYuy2}},
        // The placeholder forgets one of the frame.
        {{"frame in nv12 only", "placeholder"}, {Holder::Placeholder, nullptr}},
        // Made from the staging frame, a kept picture is of use until overwritten.
        {{"frame in staging", "yuy2 made"}, {Holder::Frame, &kYuy2}},
        {{"frame in staging", "yuy2 made", "kept overwritten"}, {Holder::Frame, nullptr}},
        {{"frame in staging", "yuy2 made", "kept overwritten", "nv12 made"},
         {Holder::Frame, &kNv12}},
        // The only holder is never given up, nor replaced by a picture of an older frame.
        {{"frame in nv12 only", "kept overwritten"}, {Holder::KeptOnly, &kNv12}},
        {{"frame in nv12 only", "yuy2 made"}, {Holder::KeptOnly, &kNv12}},
    };
    for (const Case& c : cases) {
        std::string trace;
        ShownPicture shown;
        for (const char* name : c.steps) {
            trace += std::string(name) + "; ";
            for (const Step& step : Steps()) {
                if (std::string(step.name) == name)
                    step.apply(shown);
            }
        }
        SCOPED_TRACE(trace);
        ExpectState(shown, c.expected);
    }
}

// Over every sequence of up to five steps: the picture shown is always held somewhere, and
// where the staging frame is stale, by the kept picture of exactly one mode.
TEST(ShownPictureTest, ThePictureShownIsAlwaysHeld) {
    const std::vector<Step>& steps = Steps();
    std::function<void(const ShownPicture&, int, std::string)> walk =
        [&](const ShownPicture& shown, int depth, std::string trace) {
            SCOPED_TRACE(trace);
            const bool nv12 = shown.KeptHolds(kNv12);
            const bool yuy2 = shown.KeptHolds(kYuy2);
            EXPECT_FALSE(nv12 && yuy2);
            switch (shown.Where()) {
                case Holder::Placeholder:
                case Holder::Frame:
                    EXPECT_TRUE(shown.StagingHoldsIt());
                    break;
                case Holder::KeptOnly:
                    EXPECT_FALSE(shown.StagingHoldsIt());
                    EXPECT_TRUE(nv12 || yuy2);
                    break;
            }
            if (depth == 0)
                return;
            for (const Step& step : steps) {
                ShownPicture next = shown;
                step.apply(next);
                walk(next, depth - 1, trace + step.name + "; ");
            }
        };
    walk(ShownPicture(), 5, "");
}

}  // namespace
}  // namespace velmora::kest::camera
