/*
 * Turns the command line into the settings of one run and holds the help text. ParseHostOptions
 * gives a table of options to the shared parser, whose callbacks check single values and store
 * them in the result or in locals. Whatever depends on several options is worked out after the
 * whole line has been read, because they may come in any order; times become sample numbers there,
 * at the mode's rate. CameraOfClass later maps the chosen class to the camera whose channel is
 * watched.
 */
#include "tools/kest_host/host_options.h"

#include <cmath>
#include <cstdlib>

#include "server/camera_source_clsid.h"
#include "tools/command_line/camera_number.h"
#include "tools/command_line/option_table.h"
#include "tools/command_line/usage_error.h"

namespace velmora::kest::camera::host {
namespace {

using tools::BadValue;

// An hour of samples is far beyond any test, and keeps every count within 32 bits.
constexpr double kLongestRunSeconds = 3600.0;

// Takes whatever strtod reads as a finite number: "1e3" passes, "inf" and "nan" do not. Range is
// the caller's to check, so a negative time comes through.
bool ParseSeconds(const std::string& text, double& seconds) {
    // strtod stops on an empty text where it began, which is also its end, so the test below would
    // take it for a valid 0.
    if (text.empty())
        return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(seconds);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// Fills `clsid` only after the last character has been checked, so a refused text leaves the
// caller's value as it was.
bool ParseClsid(const std::string& text, CLSID& clsid) {
    std::string digits = text;
    // Braces come off only as a pair: 38 characters less 2 leave the bare 36. One brace alone
    // makes 37 and fails the length test.
    if (digits.size() == 38 && digits.front() == '{' && digits.back() == '}')
        digits = digits.substr(1, 36);
    if (digits.size() != 36)
        return false;
    std::uint8_t bytes[16];
    std::size_t count = 0;
    for (std::size_t i = 0; i < digits.size();) {
        // The hyphens have fixed places in the 8-4-4-4-12 layout. Each group has an even number of
        // digits, so no pair straddles a hyphen, digits[i + 1] stays inside the text, and the 32
        // digits fill exactly 16 bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (digits[i] != '-')
                return false;
            ++i;
            continue;
        }
        int high = HexDigit(digits[i]);
        int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    // The first three groups are numbers written high digit first, so shifts build them whatever
    // the machine's byte order: 59 77 AE 4F gives 0x5977AE4F. The last two groups are plain bytes
    // and keep the order of the text in Data4.
    clsid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                  (std::uint32_t{bytes[2]} << 8) | bytes[3];
    clsid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    clsid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        clsid.Data4[i] = bytes[8 + i];
    return true;
}

bool ParseHostOptions(const std::vector<std::string>& arguments, HostOptions& options,
                      std::string& error) {
    options = HostOptions{};
    options.clsid = CameraSourceClsid;
    double seconds = 1.0;
    std::string secondsText = "1";  // as given, to be quoted back
    // Snapshot times wait here in seconds, because --seconds and --mode, which decide their sample
    // numbers, may follow --snapshot on the line.
    struct Snapshot {
        double at;
        std::string atText;
        std::string path;
    };
    std::vector<Snapshot> snapshots;
    bool modeGiven = false;
    bool formatGiven = false;

    using tools::Checked;
    using tools::Keeps;
    using tools::Option;
    using tools::OptionKind;
    using tools::Sets;
    const Option table[] = {
        {"--help", OptionKind::Final, Sets(options.help)},
        {"-h", OptionKind::Final, Sets(options.help)},
        {"--version", OptionKind::Final, Sets(options.version)},
        {"--no-progress", OptionKind::Flag, Sets(options.progress, false)},
        {"--no-video", OptionKind::Flag, Sets(options.noVideo)},
        {"--list-modes", OptionKind::Flag, Sets(options.listModes)},
        {"--library", OptionKind::Value, Keeps(options.libraryPath), true},
        {"--clsid", OptionKind::Value,
         Checked("--clsid", "a CLSID like {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}",
                 [&](const std::string& text) { return ParseClsid(text, options.clsid); }),
         true},
        {"--camera", OptionKind::Value,
         Checked("--camera", tools::kCameraNumberWanted,
                 [&](const std::string& text) {
                     std::uint32_t camera = 0;
                     if (!tools::ParseCameraNumber(text, camera))
                         return false;
                     // Writes the same field as --clsid, so whichever is handled last decides.
                     // Using the result directly relies on ParseCameraNumber accepting only
                     // numbers that FindCamera knows.
                     options.clsid = *FindCamera(camera)->clsid;
                     return true;
                 }),
         true},
        {"--seconds", OptionKind::Value,
         Checked("--seconds", "a time above 0 and up to 3600 seconds",
                 [&](const std::string& text) {
                     secondsText = text;
                     return ParseSeconds(text, seconds) && seconds > 0 &&
                            seconds <= kLongestRunSeconds;
                 }),
         true},
        {"--mode", OptionKind::Value,
         Checked("--mode", "WIDTHxHEIGHT@FPS:SUBTYPE (NV12, RGB32 or YUY2) as --list-modes shows",
                 [&](const std::string& text) {
                     modeGiven = true;
                     return ParseModeText(text, options.mode);
                 }),
         true},
        {"--format", OptionKind::Value,
         Checked("--format", "nv12, rgb32 or yuy2",
                 [&](const std::string& text) {
                     formatGiven = true;
                     return ParseFormatName(text, options.mode.format);
                 }),
         true},
        {"--y4m", OptionKind::Value, Keeps(options.y4mPath), true},
        {"--summary", OptionKind::Value, Keeps(options.summaryPath), true},
        {"--snapshot", OptionKind::Value,
         Checked("--snapshot", "TIME=FILE with a time of 0 seconds or more",
                 [&](const std::string& text) {
                     // The first "=" divides the text, so a file name may contain one itself:
                     // "0.5=a=b.png" is time 0.5 and file "a=b.png".
                     const std::size_t equals = text.find('=');
                     double at = 0;
                     if (equals == std::string::npos || equals + 1 == text.size() ||
                         !ParseSeconds(text.substr(0, equals), at) || at < 0)
                         return false;
                     snapshots.push_back({at, text.substr(0, equals), text.substr(equals + 1)});
                     return true;
                 }),
         true},
    };
    if (!tools::ParseOptions(arguments, table, error))
        return false;
    // Help and version skip the checks below, so the sample count and the snapshots keep their
    // defaults.
    if (options.help || options.version)
        return true;
    if (modeGiven && formatGiven) {
        error = "--mode names the subtype already; give --format without it";
        return false;
    }
    // Done after parsing, so --no-video wins wherever it stands; with an empty path the run opens
    // no video file.
    if (options.noVideo)
        options.y4mPath.clear();

    const std::uint32_t rate = options.mode.framesPerSecond;
    // Rounds to the nearest whole sample: 0.51 s at 30 fps is 15.3 and gives 15. The longest run
    // at 60 fps gives 216000.
    options.sampleCount = static_cast<std::uint32_t>(std::llround(seconds * rate));
    // Even the shortest run asks for one sample: 0.005 s at 60 fps is 0.3, which rounds to 0.
    if (options.sampleCount == 0)
        options.sampleCount = 1;
    for (const Snapshot& snapshot : snapshots) {
        // Samples count from 0, so a run of 1 s at 60 fps ends with sample 59. A snapshot at 0.98
        // s comes to 58.8 and takes sample 59; one at 1 s falls on 60 and is refused.
        const long long index = std::llround(snapshot.at * rate);
        if (index >= options.sampleCount) {
            error = "--snapshot at " + snapshot.atText + " s is beyond the run of " + secondsText +
                    " s";
            return false;
        }
        options.snapshots.push_back({static_cast<std::uint32_t>(index), snapshot.path});
    }
    return true;
}

// The fallback is used without a test for null, so camera 1 has to stay known to FindCamera. Only
// the channel is chosen this way: the library is still asked for `clsid` itself.
const CameraIdentity& CameraOfClass(REFCLSID clsid) {
    const CameraIdentity* camera = FindCameraByClsid(clsid);
    return camera ? *camera : *FindCamera(1);
}

// Defaults, limits and exit codes are typed out by hand here and must follow any change to
// HostMode, kLongestRunSeconds or the exit code constants. The 187 MB is 1920 x 1080 x 1.5 bytes x
// 60, or 186.6 million bytes a second.
const char* HostUsage() {
    return "usage: kest-host [--library PATH] [--camera N | --clsid {GUID}] [--seconds S]\n"
           "                 [--mode WxH@FPS:SUBTYPE | --format F] [--y4m FILE] [--no-video]\n"
           "                 [--snapshot T=FILE]... [--summary FILE] [--no-progress]\n"
           "       kest-host [--library PATH] [--camera N | --clsid {GUID}] --list-modes\n"
           "       kest-host --version | --help\n"
           "Loads the camera library, drives it as the Frame Server does (class object,\n"
           "activation, the mode set as current, Start, sample requests at the mode's rate,\n"
           "Stop, Shutdown, DllCanUnloadNow) and writes what it received.\n"
           "  --library PATH    the camera library (default: the one beside kest-host)\n"
           "  --camera N        the class of camera N (1 to 8; default 1), whose frame\n"
           "                    channel is watched\n"
           "  --clsid {GUID}    the class to ask it for (default: camera 1's)\n"
           "  --seconds S       how long to request samples, above 0 and up to 3600\n"
           "                    (default 1)\n"
           "  --mode M          one of the modes the camera offers, such as 1280x720@30:YUY2\n"
           "                    (default 1920x1080@60:NV12; the subtype in any case)\n"
           "  --format F        the subtype at 1920x1080 and 60 fps: nv12 (default), rgb32\n"
           "                    or yuy2\n"
           "  --list-modes      print the modes the camera offers, one a line, and exit\n"
           "  --y4m FILE        every sample into a YUV4MPEG2 video of the mode's size and\n"
           "                    rate (4:2:2 for YUY2, else 4:2:0), about 187 MB a second at\n"
           "                    the default; it warns with the size above 1 GB\n"
           "  --no-video        leave the --y4m video out\n"
           "  --snapshot T=FILE\n"
           "                    the sample due T seconds into the run as a PNG picture;\n"
           "                    may be given again\n"
           "  --summary FILE    the summary printed at the end into a file as well\n"
           "  --no-progress     no progress line (shown only on a terminal anyway)\n"
           "  --version         print the version and exit\n"
           "  --help            print this help and exit\n"
           "The summary counts the samples as new frames (a picture the producer published\n"
           "since the sample before), placeholder frames (the camera's own picture while no\n"
           "producer feeds it) and repeated frames (the same picture as the sample before:\n"
           "the producer published nothing new in between, as when it is slower than the\n"
           "mode's rate), and gives the request times. Late requests are those kest-host\n"
           "started more than a frame time after they were due, because the request before\n"
           "took that long or the machine was busy: the app would have missed frames.\n"
           "Exit codes: 0 done, 1 a camera or platform call failed or the camera broke its\n"
           "contract, 2 usage (a mode the camera does not offer too), 3 the library cannot\n"
           "be loaded, 4 the frame channel cannot be watched, 5 an output file cannot be\n"
           "written.\n";
}

}  // namespace velmora::kest::camera::host
