/*
 * Builds the bytes of a valid placeholder file and gives each test an empty folder to put them in.
 * A test takes a picture, wraps it behind its header, optionally damages the result and writes it
 * to the path that SetUp prepared. SetUp only names that file, so a test that writes nothing sees
 * it as absent.
 */
#include "tests/picture/placeholder_file_fixture.h"

#include <cstring>
#include <fstream>
#include <string>

#include "picture/placeholder_file.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {

// The formula is deterministic, so separate calls return equal pictures. The first bytes are 0,
// 187 and 119.
std::vector<std::uint8_t> DistinctPicture() {
    std::vector<std::uint8_t> picture(kPlaceholderPixelBytes);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return picture;
}

// The picture must hold at least kPlaceholderPixelBytes: the fixed-size span and the second memcpy
// take that many without checking.
std::vector<std::uint8_t> PlaceholderFileBytes(const std::vector<std::uint8_t>& picture) {
    const PlaceholderHeader header =
        MakePlaceholderHeader(std::span<const std::uint8_t, kPlaceholderPixelBytes>(
            picture.data(), kPlaceholderPixelBytes));
    std::vector<std::uint8_t> bytes(kPlaceholderFileBytes);
    std::memcpy(bytes.data(), header.data(), header.size());
    std::memcpy(bytes.data() + header.size(), picture.data(), kPlaceholderPixelBytes);
    return bytes;
}

// A failed ASSERT_TRUE leaves only this helper; the calling test carries on.
void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << file.string();
}

void PlaceholderFileTest::SetUp() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("kest-placeholder-" + std::to_string(ProcessId()) + "-" + test->name());
    // create_directories returns false for a folder that already exists, so leftovers must go
    // first or the assertion fails.
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
    file_ = folder_ / PlaceholderFileName(3);
}

void PlaceholderFileTest::TearDown() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace velmora::kest::camera::testing
