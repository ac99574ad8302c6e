/*
 * Turns the argument list into a PipeWireOptions, and holds the node names and the help text.
 * Parsing is driven by a table whose entries write straight into the options through references.
 * Rules that involve two options, or a default that depends on another option, are settled after
 * the whole line has been read, so the order of the arguments does not matter to them.
 */
#include "tools/kest_pipewire/pipewire_options.h"

#include "server/camera_identity.h"
#include "tools/command_line/camera_number.h"
#include "tools/command_line/option_table.h"

namespace velmora::kest::camera::pipewire {

bool ParsePipeWireOptions(const std::vector<std::string>& arguments, PipeWireOptions& options,
                          std::string& error) {
    // Starts from the defaults, so nothing left in the caller's object survives.
    options = PipeWireOptions{};
    // Needed because options.name already holds a default, so its content cannot tell whether
    // --name was given.
    bool nameGiven = false;
    using tools::Checked;
    using tools::Option;
    using tools::OptionKind;
    using tools::Sets;
    // Makes a setter for one string field. Refusing empty text lets an empty libraryPath or
    // placeholder go on meaning that the option was not given.
    const auto text = [](std::string& into) {
        return [&into](const std::string& value) {
            if (value.empty())
                return false;
            into = value;
            return true;
        };
    };
    // The entries hold references to options and nameGiven, so the table must not outlive this
    // call.
    const Option table[] = {
        {"--help", OptionKind::Final, Sets(options.help)},
        {"-h", OptionKind::Final, Sets(options.help)},
        {"--version", OptionKind::Final, Sets(options.version)},
        {"--list-formats", OptionKind::Flag, Sets(options.listFormats)},
        {"--camera", OptionKind::Value,
         Checked("--camera", tools::kCameraNumberWanted,
                 [&](const std::string& value) {
                     return tools::ParseCameraNumber(value, options.camera);
                 })},
        {"--name", OptionKind::Value,
         Checked("--name", "text that is not empty",
                 [&, keep = text(options.name)](const std::string& value) {
                     // Recorded here because the name's default can only be chosen once the camera
                     // number is final.
                     nameGiven = true;
                     return keep(value);
                 })},
        {"--library", OptionKind::Value,
         Checked("--library", "text that is not empty", text(options.libraryPath))},
        {"--placeholder", OptionKind::Value,
         Checked("--placeholder", "a PNG file", text(options.placeholder))},
        {"--placeholder-default", OptionKind::Flag, Sets(options.placeholderDefault)},
    };
    if (!tools::ParseOptions(arguments, table, error))
        return false;
    // Checked after parsing, so the pair is refused whichever of the two comes first.
    if (options.placeholderDefault && !options.placeholder.empty()) {
        error = "--placeholder and --placeholder-default exclude each other";
        return false;
    }
    // With --camera 3 and no --name, the name becomes camera 3's default, replacing the one the
    // struct starts with. A name given by the user is kept for any camera.
    if (!nameGiven) {
        // The default names are plain ASCII.
        options.name.clear();
        // The result of FindCamera is used without a null test, so it must know camera 1 and each
        // number that ParseCameraNumber accepts. The cast keeps one byte per character, which
        // would garble a default name outside ASCII.
        for (const WCHAR* c = FindCamera(options.camera)->defaultName; *c != 0; ++c)
            options.name.push_back(static_cast<char>(*c));
    }
    return true;
}

// Camera 1 gives "kest-camera" and camera 2 gives "kest-camera-2", so names differ between
// cameras.
std::string NodeNameOf(std::uint32_t camera) {
    return camera == 1 ? "kest-camera" : "kest-camera-" + std::to_string(camera);
}

// One string literal, valid for the whole run. The modes, camera range, defaults and exit codes in
// it are written out by hand, so a change to any of them elsewhere must be repeated here.
const char* PipeWireUsage() {
    return "Usage: kest-pipewire [--camera N] [--name TEXT] [--library PATH] [--list-formats]\n"
           "       kest-pipewire [--camera N] --placeholder PICTURE | --placeholder-default\n"
           "Serves Kest Camera as a PipeWire camera node (\"kest-camera\", media.class\n"
           "Video/Source, media.role Camera) until SIGINT or SIGTERM. Producers feed it\n"
           "through the frame channel (kest-feed, the producer SDK, the kestcam package).\n"
           "It offers the camera's modes, of which the app picks one: 1920x1080 at 60 or 30\n"
           "frames a second, 1280x720 at 60 or 30, 640x360 at 30, each in NV12, YUY2 and\n"
           "BGRx (--list-formats prints them as the library offers them).\n"
           "\n"
           "  --camera N       serve camera N, 1 to 8 (default 1), as the node\n"
           "                   \"kest-camera-N\" above camera 1\n"
           "  --name TEXT      the camera's name as apps show it (default \"Kest Camera\",\n"
           "                   \"Kest Camera N\" for camera N)\n"
           "  --library PATH   the camera library (default: libKestCamera.so beside the\n"
           "                   program)\n"
           "  --list-formats   print the formats the camera offers and exit\n"
           "  --placeholder PICTURE\n"
           "                   show the PNG PICTURE (any size, fitted with black bars)\n"
           "                   while no producer writes, from the camera's next start; the\n"
           "                   file goes into ~/.config/kest-camera/placeholders\n"
           "                   ($XDG_CONFIG_HOME/kest-camera/placeholders where set)\n"
           "  --placeholder-default\n"
           "                   back to the drawn placeholder from the camera's next start\n"
           "  --help           print this text and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Only one kest-pipewire serves a camera in a PipeWire session; a second one\n"
           "names the running one and exits.\n"
           "\n"
           "Exit codes: 0 stopped by a signal, 1 PipeWire or a camera call failed,\n"
           "2 usage, 3 the camera library could not be loaded; with --placeholder also\n"
           "4 the picture cannot be read or is no PNG, 5 the placeholder folder is a link,\n"
           "no folder, someone else's or writable by others; 6 another kest-pipewire\n"
           "already serves this camera.\n";
}

}  // namespace velmora::kest::camera::pipewire
