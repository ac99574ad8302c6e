/*
 * Turns kest-feed's arguments into FeedOptions, or into one line that says why they cannot be run.
 * ParseFeedOptions walks the arguments once, checking each value and repeat on the spot, and
 * leaves the rules between options until the walk is over, so those do not depend on the order on
 * the command line. The first problem found ends the parse, and the options may then be partly
 * filled. FeedUsage holds the help text, which repeats limits and names by hand and has to change
 * along with the parser.
 */
#include "tools/kest_feed/feed_options.h"

#include "tools/command_line/camera_number.h"
#include "tools/command_line/usage_error.h"

#include "tools/command_line/whole_number.h"
#include "tools/kest_feed/video_input/video_format.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::camera {
namespace {

using tools::BadValue;
using tools::GivenTwice;
using tools::MissingValue;
using tools::UnknownArgument;

// Digits only, no sign or spaces, within [low, high].
bool ParseWhole(const std::string& text, std::uint32_t low, std::uint32_t high,
                std::uint32_t& value) {
    // Parsed into a local first, so that a refused text leaves the caller's value as it was.
    std::uint32_t result = 0;
    if (!tools::ParseWholeNumber(text, result) || result < low || result > high)
        return false;
    value = result;
    return true;
}

// "1280x720:i420"
bool ParseRawFormat(const std::string& text, FeedOptions& options) {
    // For "1280x720:i420" the x is at 4 and the colon at 8, so the width is the 4 characters from
    // 0, the height the 3 from 5, and the format name starts at 9.
    const std::size_t x = text.find('x');
    const std::size_t colon = text.find(':');
    // A colon before the x is refused here because the height's length, colon - x - 1, is unsigned
    // and would wrap round.
    if (x == std::string::npos || colon == std::string::npos || colon < x)
        return false;
    // The upper bound of 1u << 30 is deliberately loose: ParseFeedOptions checks the size again
    // together with the format. Width and height may already be stored when a later part fails,
    // which does no harm as the whole parse then fails.
    return ParseWhole(text.substr(0, x), 1, 1u << 30, options.rawWidth) &&
           ParseWhole(text.substr(x + 1, colon - x - 1), 1, 1u << 30, options.rawHeight) &&
           ParsePixelFormatName(text.substr(colon + 1), options.rawFormat);
}

// Names an input for error messages by its main option, so a picture given with --png is reported
// as --picture.
const char* InputOption(FeedInput input) {
    switch (input) {
        case FeedInput::Pattern:
            return "--pattern";
        case FeedInput::Picture:
            return "--picture";
        case FeedInput::Y4m:
            return "--y4m";
        case FeedInput::Raw:
            return "--raw";
    }
    return "";
}

}  // namespace

// --help and --version only set their flags and the walk goes on, so a bad argument after --help
// is still an error.
bool ParseFeedOptions(const std::vector<std::string>& arguments, FeedOptions& options,
                      std::string& error) {
    // Starts from the defaults, so that options reused from an earlier parse carry nothing over.
    options = FeedOptions{};
    // Each input named, in the order given: two of them exclude each other.
    std::vector<FeedInput> inputs;
    // These two are local because only the repeat checks need them. The flags for matrix, range
    // and fps sit in the options since RunVideo reads them as well.
    bool secondsGiven = false;
    bool cameraGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument as the value and moves i past it, so the loop does not see it as
        // an option. It takes whatever comes next: in "--fps --loop" the value is "--loop", which
        // the number check then refuses.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = MissingValue(argument);
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--pattern") {
            // A repeated --pattern is let through: the check after the loop objects only to inputs
            // that differ.
            inputs.push_back(FeedInput::Pattern);
        } else if (argument == "--picture" || argument == "--png") {
            // The path doubles as the mark that a picture was given, which works because an empty
            // name is refused below. --picture and --png share it, so one of each also counts as
            // given twice.
            if (!options.picturePath.empty()) {
                error = GivenTwice(argument);
                return false;
            }
            if (!value(options.picturePath))
                return false;
            if (options.picturePath.empty()) {
                error = argument + " needs a file name";
                return false;
            }
            inputs.push_back(FeedInput::Picture);
        } else if (argument == "--y4m" || argument == "--raw") {
            const FeedInput input = argument == "--y4m" ? FeedInput::Y4m : FeedInput::Raw;
            // Looks only for the same option again. --y4m together with --raw passes here, with
            // the later file name replacing the earlier, and is refused after the loop.
            for (FeedInput earlier : inputs) {
                if (earlier == input) {
                    error = GivenTwice(argument);
                    return false;
                }
            }
            // --raw takes two arguments, the format and then the file, as in "--raw 1280x720:i420
            // clip.yuv", so the format has to be consumed before the file name is looked for.
            if (input == FeedInput::Raw) {
                if (!value(text))
                    return false;
                if (!ParseRawFormat(text, options)) {
                    error = BadValue(
                        argument,
                        std::string("WIDTHxHEIGHT:FORMAT with a format of ") + PixelFormatNames(),
                        text);
                    return false;
                }
            }
            // Done without value() so that the message can mention - for standard input.
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a file name, or - for standard input";
                return false;
            }
            options.videoPath = arguments[++i];
            if (options.videoPath.empty()) {
                error = argument + " needs a file name, or - for standard input";
                return false;
            }
            inputs.push_back(input);
        } else if (argument == "--loop") {
            options.loop = true;
        } else if (argument == "--matrix") {
            if (options.matrixGiven) {
                error = GivenTwice(argument);
                return false;
            }
            // Kept apart from the value because the default is bt709 too: an explicit "--matrix
            // bt709" must win over the matrix RunVideo would take from the video's size.
            options.matrixGiven = true;
            if (!value(text))
                return false;
            if (text != "bt709" && text != "bt601") {
                error = BadValue(argument, "bt709 or bt601", text);
                return false;
            }
            options.matrix =
                text == "bt601" ? KEST_PRODUCER_MATRIX_BT601 : KEST_PRODUCER_MATRIX_BT709;
        } else if (argument == "--range") {
            if (options.rangeGiven) {
                error = GivenTwice(argument);
                return false;
            }
            options.rangeGiven = true;
            if (!value(text))
                return false;
            if (text != "limited" && text != "full") {
                error = BadValue(argument, "limited or full", text);
                return false;
            }
            options.range = text == "full" ? KEST_PRODUCER_RANGE_FULL : KEST_PRODUCER_RANGE_LIMITED;
        } else if (argument == "--fps") {
            if (options.fpsGiven) {
                error = GivenTwice(argument);
                return false;
            }
            // "--fps 30" equals the default, yet with this flag set it overrides a video's own
            // rate, say 25.
            options.fpsGiven = true;
            if (!value(text))
                return false;
            // The message below and the help spell out 240, so a change to kMaxFps has to reach
            // both.
            if (!ParseWhole(text, 1, kMaxFps, options.fps)) {
                error = BadValue(argument, "a whole number from 1 to 240", text);
                return false;
            }
        } else if (argument == "--camera") {
            if (cameraGiven) {
                error = GivenTwice(argument);
                return false;
            }
            cameraGiven = true;
            if (!value(text))
                return false;
            if (!tools::ParseCameraNumber(text, options.camera)) {
                error = BadValue(argument, tools::kCameraNumberWanted, text);
                return false;
            }
        } else if (argument == "--seconds") {
            if (secondsGiven) {
                error = GivenTwice(argument);
                return false;
            }
            secondsGiven = true;
            if (!value(text))
                return false;
            // As with the frame rate, 86400 is written out in the message and must follow
            // kMaxSeconds. A value of 0 is refused, since in the options 0 means no limit.
            if (!ParseWhole(text, 1, kMaxSeconds, options.seconds)) {
                error = BadValue(argument, "a whole number from 1 to 86400", text);
                return false;
            }
#ifndef _WIN32
        } else if (argument == "--object-namespace") {
            // A repeat is accepted and the last one wins. An empty name is accepted too, and
            // RunFeed then sets no namespace.
            if (!value(options.objectNamespace))
                return false;
#endif
        } else {
            error = UnknownArgument(argument);
            return false;
        }
    }
    // Compares each pair of inputs. "--raw 64x64:bgra f --pattern" holds Raw and Pattern, and the
    // enum's order makes the message read "--pattern and --raw exclude each other".
    for (std::size_t a = 0; a < inputs.size(); ++a) {
        for (std::size_t b = a + 1; b < inputs.size(); ++b) {
            if (inputs[a] != inputs[b]) {
                // Named in a fixed order, whichever came first.
                const FeedInput first = inputs[a] < inputs[b] ? inputs[a] : inputs[b];
                const FeedInput second = inputs[a] < inputs[b] ? inputs[b] : inputs[a];
                error = std::string(InputOption(first)) + " and " + InputOption(second) +
                        " exclude each other";
                return false;
            }
        }
    }
    // Entries left at this point are all equal, so the first stands for them; with none, the input
    // stays Pattern.
    if (!inputs.empty())
        options.input = inputs.front();
    const bool video = options.input == FeedInput::Y4m || options.input == FeedInput::Raw;
    // Checked after the walk because --loop may come before the file it applies to.
    if (options.loop && !video) {
        error = "--loop repeats a --y4m or --raw file";
        return false;
    }
    if (options.loop && options.videoPath == "-") {
        error = "--loop needs a file: standard input cannot be read again";
        return false;
    }
    // Zero from PackedFrameBytes marks a size the format cannot have. Refusing it here means
    // MakeReader, which makes the same call, gets a frame size above zero.
    if (options.input == FeedInput::Raw &&
        PackedFrameBytes(options.rawFormat, options.rawWidth, options.rawHeight) == 0) {
        error =
            "--raw pictures must be 2x2 to 7680x4320, even where the format's chroma "
            "layout needs it";
        return false;
    }
    return true;
}

const char* FeedUsage() {
    // Static because part of the text is joined at run time and the caller gets a bare pointer
    // into it, which has to outlive this call.
    static const std::string usage =
        std::string(
            "usage: kest-feed [--pattern | --picture FILE | --y4m FILE | --raw WxH:FORMAT FILE]\n"
            "                 [--loop] [--fps N] [--seconds N] [--matrix M] [--range R]\n"
            "                 [--camera N]\n"
            "Publishes pictures into the Kest Camera frame channel.\n"
            "  --pattern        moving colour bars with a frame counter and the time (default)\n"
            "  --picture FILE   a still " +
            std::string(kPlatformStillFormats.Wanted()) +
            " picture, scaled to fit 1920x1080\n"
            "  --png FILE       the same as --picture\n"
            "  --y4m FILE       a YUV4MPEG2 video (4:2:0, 4:2:2, 4:4:4 or mono, of 8 bits or\n"
            "                   9 to 16 bits, taken to 8), at its own frame rate; - reads\n"
            "                   standard input\n"
            "  --raw WxH:FORMAT FILE\n"
            "                   raw frames of one size and format, tightly packed: bgra,\n"
            "                   rgba, bgr24, rgb24, gray8, i420, nv12, yuy2, uyvy, i422, i444\n"
            "                   or i400; - reads standard input\n"
            "  --loop           play the --y4m or --raw file again at its end\n"
            "  --fps N          frames a second, 1 to 240 (default 30, or the video's own)\n"
            "  --seconds N      stop after N seconds (default: at the end, or on Ctrl-C)\n"
            "  --camera N       feed camera N, 1 to 8 (default 1)\n"
            "  --matrix M       YUV input's matrix: bt709 or bt601 (default: bt709 for\n"
            "                   pictures 1280 wide or more, or taller than 576 lines, else\n"
            "                   bt601, as players take video that does not say)\n"
            "  --range R        YUV input's range: limited (default, unless a Y4M stream says\n"
            "                   otherwise) or full\n"
            "  --version        print the version and exit\n"
            "  --help           print this help and exit\n"
            "Pictures and video of any size are scaled to fit 1920x1080 with black bars.\n"
            "Video from ffmpeg, of any source (RGB, 10-bit and untagged video too), in the\n"
            "colours ffmpeg itself shows:\n"
            "  ") +
        kFfmpegLine +
        "\n"
        "kest-feed says on standard output whether a camera and an app are there, once each\n"
        "time that changes, and at the end how many frames it published.\n"
        "Exit codes: 0 done (also on Ctrl-C), 1 the picture, the file or the channel cannot\n"
        "be used, 2 the command line or the input is not understood, or a video had no\n"
        "whole frame, 3 another producer is feeding the camera.\n";
    return usage.c_str();
}

}  // namespace velmora::kest::camera
