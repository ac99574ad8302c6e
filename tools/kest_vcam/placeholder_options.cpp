/*
 * Reads the arguments after the placeholder command in one pass, filling the caller's options as
 * it goes, then checks that exactly one picture source was chosen. A failure stops at the first
 * wrong argument and leaves the options partly filled.
 */
#include "tools/kest_vcam/placeholder_options.h"

#include "tools/command_line/camera_number.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_vcam/narrow_text.h"

namespace velmora::kest::vcam {

bool ParsePlaceholderOptions(int argc, const wchar_t* const* argv, PlaceholderOptions& options,
                             std::string& error) {
    bool cameraGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = Narrow(argv[i]);
        if (argument == "--camera") {
            if (cameraGiven) {
                error = tools::GivenTwice(argument);
                return false;
            }
            if (i + 1 >= argc) {
                error = tools::MissingValue(argument);
                return false;
            }
            const std::string value = Narrow(argv[++i]);
            if (!tools::ParseCameraNumber(value, options.camera)) {
                error = tools::BadValue(argument, tools::kCameraNumberWanted, value);
                return false;
            }
            cameraGiven = true;
        } else if (argument == "--default") {
            // The option doubles as the mark of having been seen, so the caller must pass options
            // that are still at their defaults.
            if (options.useDrawn) {
                error = tools::GivenTwice(argument);
                return false;
            }
            options.useDrawn = true;
        } else if (argument.rfind("-", 0) == 0 || !options.image.empty()) {
            error = tools::UnknownArgument(argument);
            return false;
        } else {
            // Only an argument without a leading dash gets here, and only once. The wide text is
            // kept, and the narrow copy serves comparison and messages.
            options.image = argv[i];
        }
    }
    // Equal values mean both or neither: --default with a.png gives true == true, no arguments
    // give false == false.
    if (options.useDrawn == !options.image.empty()) {
        error = options.useDrawn ? "placeholder takes an IMAGE or --default, not both"
                                 : "placeholder needs an IMAGE or --default";
        return false;
    }
    return true;
}

}  // namespace velmora::kest::vcam
