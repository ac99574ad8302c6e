#include "tools/kest_host/host_options.h"

#include <cmath>
#include <cstdlib>

#include "server/camera_source_clsid.h"

namespace velmora::kest::camera::host {
namespace {

// An hour of samples is far beyond any test, and keeps every count within 32 bits.
constexpr double kLongestRunSeconds = 3600.0;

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
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + name + "\"";
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = name + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (name == "--library") {
            if (value.empty()) {
                error = "--library needs a path";
                return false;
            }
            options.libraryPath = value;
        } else if (name == "--clsid") {
            if (!ParseClsid(value, options.clsid)) {
                error = "--clsid \"" + value +
                        "\" is not a CLSID like {5977AE4F-1C65-48A0-B45F-8D50B8E2A014}";
                return false;
            }
        } else if (name == "--seconds") {
            if (!ParseSeconds(value, seconds) || seconds <= 0 || seconds > kLongestRunSeconds) {
                error = "--seconds \"" + value + "\" is not a time between 0 and 3600 seconds";
                return false;
            }
        } else if (name == "--format") {
            if (value == "nv12" || value == "NV12") {
                options.format = PictureFormat::Nv12;
            } else if (value == "rgb32" || value == "RGB32") {
                options.format = PictureFormat::Rgb32;
            } else {
                error = "--format \"" + value + "\" is neither nv12 nor rgb32";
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
                error = "--snapshot \"" + value + "\" is not TIME=FILE";
                return false;
            }
            snapshots.emplace_back(at, value.substr(equals + 1));
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
    }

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

const char* HostUsage() {
    return "usage: kest-host [--library PATH] [--clsid {GUID}] [--seconds S]\n"
           "                 [--format nv12|rgb32] [--y4m FILE] [--snapshot T=FILE]...\n"
           "                 [--summary FILE] [--no-progress]\n"
           "       kest-host --version\n"
           "Loads the camera library (default: the one beside kest-host), drives it as the\n"
           "Frame Server does with sample requests at 60 Hz for S seconds (default 1), and\n"
           "writes what it received: a Y4M video, PNG snapshots at T seconds, a summary.\n";
}

}  // namespace velmora::kest::camera::host
