#include "tools/kest_feed/feed_options.h"

namespace velmora::kest::camera {
namespace {

// Digits only, no sign or spaces, within [low, high].
bool ParseWhole(const std::string& text, std::uint32_t low, std::uint32_t high,
                std::uint32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    std::uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (result < low || result > high)
        return false;
    value = result;
    return true;
}

}  // namespace

bool ParseFeedOptions(const std::vector<std::string>& arguments, FeedOptions& options,
                      std::string& error) {
    options = FeedOptions{};
    bool pattern = false;
    bool fpsGiven = false;
    bool secondsGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return false;
            }
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--pattern") {
            pattern = true;
        } else if (argument == "--png") {
            if (!options.pngPath.empty()) {
                error = "--png is given twice";
                return false;
            }
            if (!value(options.pngPath))
                return false;
            if (options.pngPath.empty()) {
                error = "--png needs a file name";
                return false;
            }
        } else if (argument == "--fps") {
            if (fpsGiven) {
                error = "--fps is given twice";
                return false;
            }
            fpsGiven = true;
            if (!value(text))
                return false;
            if (!ParseWhole(text, 1, kMaxFps, options.fps)) {
                error = "--fps needs a whole number from 1 to 240, not '" + text + "'";
                return false;
            }
        } else if (argument == "--seconds") {
            if (secondsGiven) {
                error = "--seconds is given twice";
                return false;
            }
            secondsGiven = true;
            if (!value(text))
                return false;
            if (!ParseWhole(text, 1, kMaxSeconds, options.seconds)) {
                error = "--seconds needs a whole number from 1 to 86400, not '" + text + "'";
                return false;
            }
#ifndef _WIN32
        } else if (argument == "--object-namespace") {
            if (!value(options.objectNamespace))
                return false;
#endif
        } else {
            error = "unknown argument '" + argument + "'";
            return false;
        }
    }
    if (pattern && !options.pngPath.empty()) {
        error = "--pattern and --png exclude each other";
        return false;
    }
    return true;
}

const char* FeedUsage() {
    return "usage: kest-feed [--pattern | --png FILE] [--fps N] [--seconds N]\n"
           "Publishes pictures into the Kest Camera frame channel.\n"
           "  --pattern    moving colour bars with a frame counter and the time (default)\n"
           "  --png FILE   a still PNG picture, scaled to fit 1920x1080\n"
           "  --fps N      frames a second, 1 to 240 (default 30)\n"
           "  --seconds N  stop after N seconds (default: run until Ctrl-C)\n";
}

}  // namespace velmora::kest::camera
