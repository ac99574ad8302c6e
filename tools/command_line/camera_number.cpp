#include "tools/command_line/camera_number.h"

#include "channel/camera_channel_name.h"
#include "tools/command_line/whole_number.h"

namespace velmora::kest::tools {

bool ParseCameraNumber(const std::string& text, std::uint32_t& camera) {
    // Two digits at most: longer text cannot be a camera and would only overflow.
    if (text.empty() || text.size() > 2)
        return false;
    std::uint32_t number = 0;
    if (!ParseWholeNumber(text, number) || !camera::IsCameraNumber(number))
        return false;
    camera = number;
    return true;
}

}  // namespace velmora::kest::tools
