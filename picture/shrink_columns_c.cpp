// The reference two-thirds column shrink.
#include "picture/shrink_columns.h"

namespace velmora::kest::camera {

void ShrinkColumnsTwoThirds_C(const std::uint8_t* bgra, std::uint8_t* shrunk, std::uint32_t width) {
    // Testing x + 1 keeps to whole pairs: width 0 writes nothing, and an odd width's last pixel
    // stays unwritten.
    for (std::uint32_t x = 0; x + 1 < width; x += 2, bgra += 12, shrunk += 8) {
        for (int c = 0; c < 4; ++c) {
            // Bytes 10 and 20 give 52 >> 2 = 13; the largest sum, 1022, gives 255, so the cast
            // loses nothing.
            shrunk[c] = static_cast<std::uint8_t>((3 * bgra[c] + bgra[4 + c] + 2) >> 2);
            shrunk[4 + c] = static_cast<std::uint8_t>((bgra[4 + c] + 3 * bgra[8 + c] + 2) >> 2);
        }
    }
}

}  // namespace velmora::kest::camera
