// The mode a run asks the camera for, as the user writes it ("1280x720@30:YUY2") and as the
// camera offers it in its media types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/api.h"
#include "tools/camera_host/camera_session.h"

namespace velmora::kest::camera::host {

enum class PictureFormat { Nv12, Rgb32, Yuy2 };

struct HostMode {
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::uint32_t framesPerSecond = 60;
    PictureFormat format = PictureFormat::Nv12;

    bool operator==(const HostMode&) const = default;
};

// "NV12", "RGB32" or "YUY2"; the same in any case.
bool ParseFormatName(const std::string& text, PictureFormat& format);
// WIDTHxHEIGHT@FPS:SUBTYPE in whole decimal numbers; it says nothing of what is offered.
bool ParseModeText(const std::string& text, HostMode& mode);
const char* FormatName(PictureFormat format);
// The text ParseModeText reads back.
std::string ModeText(const HostMode& mode);

const GUID& SubtypeOf(PictureFormat format);
// False for a type of another subtype or of a rate that is no whole number of frames.
bool ModeOfOffered(const OfferedType& offered, HostMode& mode);
// The packed picture a sample of the mode holds.
std::size_t PictureBytes(const HostMode& mode);

}  // namespace velmora::kest::camera::host
