/*
 * Computes a checksum with lookup tables built at compile time: the main loop folds in eight bytes
 * a step, and a byte loop sharing the same running value takes the rest.
 */
#include "picture/crc32.h"

#include <array>

namespace velmora::kest::camera {
namespace {

// Eight tables, one per byte of a 64-bit word: a whole picture is checked eight bytes a
// step, since each start of streaming pays for it.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables tables{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        tables[0][value] = crc;
    }
    for (std::size_t table = 1; table < 8; ++table) {
        for (std::size_t value = 0; value < 256; ++value) {
            const std::uint32_t previous = tables[table - 1][value];
            // Extends the previous table's entry by one zero byte, so table n holds the effect of
            // a byte with n more bytes after it.
            tables[table][value] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr Tables kTables = MakeTables();

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    for (; left >= 8; left -= 8, at += 8) {
        // Only the first four bytes meet the 32-bit running value; assembling them by shifts keeps
        // the result independent of byte order and alignment.
        const std::uint32_t low = crc ^ (std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                                         std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24);
        // The earliest byte has seven after it, hence table 7.
        crc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^
              kTables[5][(low >> 16) & 0xFF] ^ kTables[4][low >> 24] ^ kTables[3][at[4]] ^
              kTables[2][at[5]] ^ kTables[1][at[6]] ^ kTables[0][at[7]];
    }
    // Of 13 bytes, five arrive here; empty input skips both loops and gives 0.
    for (; left > 0; --left, ++at)
        crc = (crc >> 8) ^ kTables[0][(crc ^ *at) & 0xFF];
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace velmora::kest::camera
