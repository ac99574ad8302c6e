// What only POSIX can plant under the placeholder's name: a symbolic link to a good file, a
// FIFO that nobody writes (which must not hang the start of streaming), an unreadable file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "tests/picture/placeholder_file_fixture.h"

namespace velmora::kest::camera::testing {
namespace {

TEST_F(PlaceholderFileTest, ASymbolicLinkToAGoodFileIsRefused) {
    const std::filesystem::path target = folder_ / "elsewhere.bgra";
    WriteBytes(target, PlaceholderFileBytes(DistinctPicture()));
    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    ASSERT_TRUE(ReadPlaceholderFile(target, frame)) << "the target itself is good";
    std::filesystem::create_symlink(target, file_);
    EXPECT_FALSE(ReadPlaceholderFile(file_, frame));
}

TEST_F(PlaceholderFileTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    EXPECT_FALSE(ReadPlaceholderFile(file_, frame));
}

TEST_F(PlaceholderFileTest, AnUnreadableFileIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file of mode 0000";
    WriteBytes(file_, PlaceholderFileBytes(DistinctPicture()));
    ASSERT_EQ(chmod(file_.c_str(), 0), 0);
    std::vector<std::uint8_t> frame(kPlaceholderPixelBytes, 0);
    EXPECT_FALSE(ReadPlaceholderFile(file_, frame));
}

}  // namespace
}  // namespace velmora::kest::camera::testing
