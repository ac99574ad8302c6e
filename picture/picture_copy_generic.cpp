// Picture copies on processors without streaming stores of their own here.
#include <cstring>

#include "picture/picture_copy.h"

namespace velmora::kest::camera {

bool CopyPicture(std::span<const std::uint8_t> source, std::span<std::uint8_t> kept,
                 std::span<std::uint8_t> second) {
    if (kept.size() < source.size() || (!second.empty() && second.size() < source.size()))
        return false;
    if (source.empty())
        return true;
    std::memcpy(kept.data(), source.data(), source.size());
    // From the copy, not the source: the two must agree.
    if (!second.empty())
        std::memcpy(second.data(), kept.data(), source.size());
    return true;
}

}  // namespace velmora::kest::camera
