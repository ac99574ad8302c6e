#include "tools/kest_host/host_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "server/camera_source_clsid.h"
#include "tools/command_line/camera_number.h"
#include "tools/command_line/usage_error.h"

namespace velmora::kest::camera::host {
namespace {

using tools::BadValue;
using tools::MissingValue;
using tools::UnknownArgument;

// An hour of samples is far beyond any test, and keeps every count within 32 bits.
constexpr double kLongestRunSeconds = 3600.0;

// Every option but the switches takes a value.
constexpr std::string_view kValueOptions[] = {"--library", "--clsid", "--camera",  "--seconds",
                                              "--format",  "--y4m",   "--summary", "--snapshot"};

bool ParseSeconds(const std::string& text, double& seconds) {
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

bool ParseClsid(const std::string& text, CLSID& clsid) {
    std::string digits = text;
    if (digits.size() == 38 && digits.front() == '{' && digits.back() == '}')
        digits = digits.substr(1, 36);
    if (digits.size() != 36)
        return false;
    std::uint8_t bytes[16];
    std::size_t count = 0;
    for (std::size_t i = 0; i < digits.size();) {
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
    std::vector<std::pair<double, std::string>> snapshots;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        if (name == "--no-progress") {
            options.progress = false;
            continue;
        }
        if (name == "--no-video") {
            options.noVideo = true;
            continue;
        }
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) ==
            std::end(kValueOptions)) {
            error = UnknownArgument(name);
            return false;
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            error = MissingValue(name);
            return false;
        }
        const std::string& value = arguments[++i];
        if (name == "--library") {
            options.libraryPath = value;
        } else if (name == "--clsid") {
            if (!ParseClsid(value, options.clsid)) {
                error =
                    BadValue(name, "a CLSID like {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}", value);
                return false;
            }
        } else if (name == "--camera") {
            std::uint32_t camera = 0;
            if (!tools::ParseCameraNumber(value, camera)) {
                error = BadValue(name, tools::kCameraNumberWanted, value);
                return false;
            }
            options.clsid = *FindCamera(camera)->clsid;
        } else if (name == "--seconds") {
            if (!ParseSeconds(value, seconds) || seconds <= 0 || seconds > kLongestRunSeconds) {
                error = BadValue(name, "a time above 0 and up to 3600 seconds", value);
                return false;
            }
        } else if (name == "--format") {
            if (value == "nv12" || value == "NV12") {
                options.format = PictureFormat::Nv12;
            } else if (value == "rgb32" || value == "RGB32") {
                options.format = PictureFormat::Rgb32;
            } else {
                error = BadValue(name, "nv12 or rgb32", value);
                return false;
            }
        } else if (name == "--y4m") {
            options.y4mPath = value;
        } else if (name == "--summary") {
            options.summaryPath = value;
        } else if (name == "--snapshot") {
            const std::size_t equals = value.find('=');
            double at = 0;
            if (equals == std::string::npos || equals + 1 == value.size() ||
                !ParseSeconds(value.substr(0, equals), at) || at < 0) {
                error = BadValue(name, "TIME=FILE with a time of 0 seconds or more", value);
                return false;
            }
            snapshots.emplace_back(at, value.substr(equals + 1));
        }
    }
    if (options.noVideo)
        options.y4mPath.clear();

    options.sampleCount = static_cast<std::uint32_t>(std::llround(seconds * kSamplesPerSecond));
    if (options.sampleCount == 0)
        options.sampleCount = 1;
    for (const auto& [at, path] : snapshots) {
        const long long index = std::llround(at * kSamplesPerSecond);
        if (index >= options.sampleCount) {
            error = "--snapshot at " + std::to_string(at) + " s is beyond the run of " +
                    std::to_string(seconds) + " s";
            return false;
        }
        options.snapshots.push_back({static_cast<std::uint32_t>(index), path});
    }
    return true;
}

const CameraIdentity& CameraOfClass(REFCLSID clsid) {
    const CameraIdentity* camera = FindCameraByClsid(clsid);
    return camera ? *camera : *FindCamera(1);
}

const char* HostUsage() {
    return "usage: kest-host [--library PATH] [--camera N | --clsid {GUID}] [--seconds S]\n"
           "                 [--format nv12|rgb32] [--y4m FILE] [--no-video]\n"
           "                 [--snapshot T=FILE]... [--summary FILE] [--no-progress]\n"
           "       kest-host --version | --help\n"
           "Loads the camera library, drives it as the Frame Server does (class object,\n"
           "activation, Start, sample requests at 60 Hz, Stop, Shutdown, DllCanUnloadNow) and\n"
           "writes what it received.\n"
           "  --library PATH    the camera library (default: the one beside kest-host)\n"
           "  --camera N        the class of camera N (1 to 8; default 1), whose frame\n"
           "                    channel is watched\n"
           "  --clsid {GUID}    the class to ask it for (default: camera 1's)\n"
           "  --seconds S       how long to request samples, above 0 and up to 3600\n"
           "                    (default 1)\n"
           "  --format F        the samples' format: nv12 (default) or rgb32\n"
           "  --y4m FILE        every sample into a 1920x1080, 60 fps YUV4MPEG2 video, about\n"
           "                    187 MB a second; it warns with the size above 1 GB\n"
           "  --no-video        leave the --y4m video out\n"
           "  --snapshot T=FILE the sample due T seconds into the run as a PNG picture;\n"
           "                    may be given again\n"
           "  --summary FILE    the summary printed at the end into a file as well\n"
           "  --no-progress     no progress line (shown only on a terminal anyway)\n"
           "  --version         print the version and exit\n"
           "  --help            print this help and exit\n"
           "Exit codes: 0 done, 1 a camera or platform call failed or the camera broke its\n"
           "contract, 2 usage, 3 the library cannot be loaded, 4 the frame channel cannot\n"
           "be watched, 5 an output file cannot be written.\n";
}

}  // namespace velmora::kest::camera::host
