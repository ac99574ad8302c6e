#include "tools/command_line/camera_number.h"

#include "channel/camera_channel_name.h"

namespace velmora::kest::tools {

bool ParseCameraNumber(const std::string& text, std::uint32_t& camera) {
    // Two digits at most: longer text cannot be a camera and would only overflow.
    if (text.empty() || text.size() > 2)
        return false;
    std::uint32_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!camera::IsCameraNumber(number))
        return false;
    camera = number;
    return true;
}

}  // namespace velmora::kest::tools
