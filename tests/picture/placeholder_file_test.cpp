// The placeholder file on both targets: a good file gives its picture byte for byte, every
// damaged one is refused, and the writer's file is one the reader takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "picture/crc32.h"
#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "tests/picture/placeholder_file_fixture.h"

namespace velmora::kest::camera::testing {
namespace {

// The bit-at-a-time definition, against which the table version is held.
std::uint32_t BitwiseCrc32(const std::vector<std::uint8_t>& bytes) {
    // Starting from all ones and inverting at the end makes the CRC of no bytes 0, which the test
    // below expects of Crc32 too.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        // Bits are taken lowest first, so the byte enters at the low end and the register shifts
        // right; 0xEDB88320 is the CRC-32 polynomial in that reflected order.
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32, MatchesTheCheckValueAndTheBitwiseDefinitionAtEveryTailLength) {
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc32(check), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
    const std::vector<std::uint8_t> picture = DistinctPicture();
    // Lengths 0 to 39 include every remainder of an 8- or 16-byte step, both without and with a
    // whole step before it.
    for (std::size_t length = 0; length < 40; ++length) {
        const std::vector<std::uint8_t> part(picture.begin() + 3, picture.begin() + 3 + length);
        EXPECT_EQ(Crc32(part), BitwiseCrc32(part)) << "length " << length;
    }
}

TEST_F(PlaceholderFileTest, AGoodFileGivesItsPictureByteForByte) {
    const std::vector<std::uint8_t> picture = DistinctPicture();
    WriteBytes(file_, PlaceholderFileBytes(picture));
    // Zeroed beforehand, so a reader that reported success without filling the frame would fail
    // the comparison.
    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    ASSERT_TRUE(ReadPlaceholderFile(file_, frame));
    EXPECT_TRUE(frame == picture) << "the picture read differs from the one written";
}

// One way to spoil a good file; apply edits the bytes in place and may change their number.
struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
};

// Stores the value lowest byte first, as the header does: 1919 is 0x077F and becomes 7F 07 00 00.
// The four bytes from offset on must already exist.
void SetField(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(PlaceholderFileTest, EveryDamagedFileIsRefused) {
    const std::vector<std::uint8_t> picture = DistinctPicture();
    const std::vector<std::uint8_t> good = PlaceholderFileBytes(picture);
    // Each entry spoils one aspect of a good file. The cases use these header offsets: version 4,
    // width 8, height 12, stride 16, pixel length 20, CRC 24. Changed pixel bytes leave the file
    // size and the header as they were, so only the checksum can give them away.
    const Damage damages[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"the header alone", [](auto& b) { b.resize(kPlaceholderHeaderBytes); }},
        {"header cut short", [](auto& b) { b.resize(kPlaceholderHeaderBytes - 1); }},
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"one byte long", [](auto& b) { b.push_back(0); }},
        {"a second picture after the first",
         [&](auto& b) { b.insert(b.end(), picture.begin(), picture.end()); }},
        {"wrong magic", [](auto& b) { b[0] ^= 0x20; }},
        {"version 0", [](auto& b) { SetField(b, 4, 0); }},
        {"version 2", [](auto& b) { SetField(b, 4, 2); }},
        {"width 1919", [](auto& b) { SetField(b, 8, 1919); }},
        {"height 1081", [](auto& b) { SetField(b, 12, 1081); }},
        {"width and height swapped",
         [](auto& b) {
             // The swap keeps width * height the same, so a check of the pixel count alone would
             // let it pass.
             SetField(b, 8, 1080);
             SetField(b, 12, 1920);
         }},
        {"stride 7684", [](auto& b) { SetField(b, 16, 7684); }},
        {"pixel length one short", [](auto& b) { SetField(b, 20, kPlaceholderPixelBytes - 1); }},
        {"CRC off by one bit", [](auto& b) { b[24] ^= 0x01; }},
        {"one pixel byte changed", [](auto& b) { b[kPlaceholderHeaderBytes + 4000000] ^= 0x80; }},
        {"last pixel byte changed", [](auto& b) { b.back() ^= 0x01; }},
        {"big-endian header",
         [](auto& b) {
             // Reverses each group of four bytes, the magic included: width 1920 goes from 80 07
             // 00 00 to 00 00 07 80. The header length must be a multiple of 4, or the last group
             // would reach into the pixels.
             for (std::size_t at = 0; at < kPlaceholderHeaderBytes; at += 4)
                 std::swap(b[at], b[at + 3]), std::swap(b[at + 1], b[at + 2]);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // A fresh copy for each case keeps the damages from adding up, so a refusal belongs to the
        // case named in the trace.
        std::vector<std::uint8_t> bytes = good;
        damage.apply(bytes);
        WriteBytes(file_, bytes);
        std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
        EXPECT_FALSE(ReadPlaceholderFile(file_, frame));
    }
}

TEST_F(PlaceholderFileTest, NoFileADirectoryAndAShortFrameAreRefused) {
    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    EXPECT_FALSE(ReadPlaceholderFile(file_, frame)) << "no file at all";
    EXPECT_FALSE(ReadPlaceholderFile({}, frame)) << "no folder";
    std::filesystem::create_directory(file_);
    EXPECT_FALSE(ReadPlaceholderFile(file_, frame)) << "a directory under the name";
    // The directory has to go before WriteBytes can create a regular file under the same name.
    std::filesystem::remove(file_);

    WriteBytes(file_, PlaceholderFileBytes(DistinctPicture()));
    // The file is good by now, which leaves the frame's length as the only ground for refusal.
    std::vector<std::uint8_t> shortFrame(kPlaceholderPixelBytes - 1, 0);
    EXPECT_FALSE(ReadPlaceholderFile(file_, shortFrame)) << "a frame one byte short";
}

TEST_F(PlaceholderFileTest, TheWritersFileIsReadBackAndReplacesTheOldOneLeavingNothingElse) {
    const std::vector<std::uint8_t> first = DistinctPicture();
    ASSERT_EQ(WritePlaceholderFile(file_, first), 0);
    // Inverting the first byte of every pixel makes the second picture differ from the first
    // throughout: 187 becomes 68, and no byte equals its own inverse. A file still holding old
    // pixels therefore cannot match.
    std::vector<std::uint8_t> second = first;
    for (std::size_t i = 0; i < second.size(); i += 4)
        second[i] = static_cast<std::uint8_t>(~second[i]);
    // The target exists this time, so this call tests replacement where the first tested creation.
    ASSERT_EQ(WritePlaceholderFile(file_, second), 0);

    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    ASSERT_TRUE(ReadPlaceholderFile(file_, frame));
    EXPECT_TRUE(frame == second) << "the file holds another picture than the last written";
    EXPECT_EQ(std::filesystem::file_size(file_), kPlaceholderFileBytes);
    // Lists whatever the folder holds after both writes; the exact comparison fails on an extra
    // file as well as on a missing one.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{file_.filename()})
        << "a temporary file was left beside the placeholder";
}

TEST_F(PlaceholderFileTest, TheWriterRefusesAPictureOfAnotherSizeAndWritesNothing) {
    // One pixel short, so the length is still a whole number of pixels.
    const std::vector<std::uint8_t> picture(kPlaceholderPixelBytes - 4, 0);
    EXPECT_NE(WritePlaceholderFile(file_, picture), 0);
    EXPECT_FALSE(std::filesystem::exists(file_));
    // This picture has the right size, so the failure comes from the absent folder, which the
    // writer is not expected to create.
    EXPECT_NE(WritePlaceholderFile(folder_ / "missing" / "placeholder-3.bgra", DistinctPicture()),
              0)
        << "a folder that does not exist";
}

// The result is a bare name without a folder, which the fixture joins to its own, and the number
// carries no leading zeros.
TEST(PlaceholderFileName, NamesTheCameraNumber) {
    EXPECT_EQ(PlaceholderFileName(1), "placeholder-1.bgra");
    EXPECT_EQ(PlaceholderFileName(8), "placeholder-8.bgra");
}

}  // namespace
}  // namespace velmora::kest::camera::testing
