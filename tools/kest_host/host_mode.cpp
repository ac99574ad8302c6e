/*
 * Converts a mode between the user's text, the camera's offered media types and the size of its
 * packed picture. Parsing reads the three numbers from left to right with a shared position and
 * takes the rest as the format name. The offered types are matched through the same format list,
 * so a format missing there can be neither typed nor recognised.
 */
#include "tools/kest_host/host_mode.h"

#include <cctype>

#include "tools/command_line/whole_number.h"

namespace velmora::kest::camera::host {
namespace {

constexpr PictureFormat kFormats[] = {PictureFormat::Nv12, PictureFormat::Rgb32,
                                      PictureFormat::Yuy2};

// Five digits at most: no camera mode is wider, and the value cannot overflow.
bool ReadNumber(const std::string& text, std::size_t& at, char end, std::uint32_t& number) {
    // For "1280x720@30:YUY2" the 'x' is found at 4, giving 1280 and moving the position to 5; '@'
    // at 8 gives 720, ':' at 11 gives 30, and the name starts at 12.
    const std::size_t stop = text.find(end, at);
    if (stop == std::string::npos || stop - at > 5 ||
        !tools::ParseWholeNumber(std::string_view(text).substr(at, stop - at), number) ||
        number == 0)
        return false;
    at = stop + 1;
    return true;
}

}  // namespace

bool ParseFormatName(const std::string& text, PictureFormat& format) {
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char c : text)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    for (PictureFormat candidate : kFormats) {
        if (upper == FormatName(candidate)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

bool ParseModeText(const std::string& text, HostMode& mode) {
    // Filled apart from the result, so a text that fails halfway leaves the caller's mode as it
    // was.
    HostMode parsed;
    std::size_t at = 0;
    if (!ReadNumber(text, at, 'x', parsed.width) || !ReadNumber(text, at, '@', parsed.height) ||
        !ReadNumber(text, at, ':', parsed.framesPerSecond) ||
        !ParseFormatName(text.substr(at), parsed.format))
        return false;
    mode = parsed;
    return true;
}

const char* FormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Nv12:
            return "NV12";
        case PictureFormat::Yuy2:
            return "YUY2";
        case PictureFormat::Rgb32:
            break;
    }
    return "RGB32";
}

std::string ModeText(const HostMode& mode) {
    return std::to_string(mode.width) + "x" + std::to_string(mode.height) + "@" +
           std::to_string(mode.framesPerSecond) + ":" + FormatName(mode.format);
}

const GUID& SubtypeOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Nv12:
            return MFVideoFormat_NV12;
        case PictureFormat::Yuy2:
            return MFVideoFormat_YUY2;
        case PictureFormat::Rgb32:
            break;
    }
    return MFVideoFormat_RGB32;
}

bool ModeOfOffered(const OfferedType& offered, HostMode& mode) {
    // 60000/1000 passes as 60, while 30000/1001 leaves a remainder and is refused. The zero test
    // has to come first, as the remainder would divide by it.
    if (offered.frameRateDenominator == 0 ||
        offered.frameRateNumerator % offered.frameRateDenominator != 0)
        return false;
    for (PictureFormat format : kFormats) {
        if (!IsEqualGUID(offered.subtype, SubtypeOf(format)))
            continue;
        mode = {offered.width, offered.height,
                offered.frameRateNumerator / offered.frameRateDenominator, format};
        return true;
    }
    return false;
}

std::size_t PictureBytes(const HostMode& mode) {
    // Widened before multiplying, so that a 64-bit build does not cut the product to 32 bits.
    const std::size_t pixels = std::size_t{mode.width} * mode.height;
    switch (mode.format) {
        case PictureFormat::Nv12:
            // A full-size luma plane and two chroma values for each 2x2 block: 1920x1080 gives
            // 2073600 + 2 * 518400 = 3110400 bytes.
            return pixels + 2 * (std::size_t{mode.width / 2} * (mode.height / 2));
        case PictureFormat::Yuy2:
            return pixels * 2;
        case PictureFormat::Rgb32:
            break;
    }
    return pixels * 4;
}

}  // namespace velmora::kest::camera::host
