// kest-pipewire --placeholder: the program writes the file that the camera's own reader finds
// through the registry stand-in of the user's configuration folder, with the picture fitted
// in; each camera has its own; --placeholder-default removes it; its refusals with their exit
// codes. The program runs with a configuration folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "picture/placeholder_file_io.h"
#include "platform/portable/testing.h"
#include "tests/kest_feed/png_writer.h"
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

namespace fs = std::filesystem;

// Copies the four bytes of one pixel out of a frame, in the order they are stored: blue, green,
// red, alpha. Rows are kFrameStride bytes apart. Neither coordinate is checked, so x and y have to
// lie inside the frame, or the read runs past the buffer.
std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& frame, int x, int y) {
    const std::uint8_t* at =
        frame.data() + static_cast<std::size_t>(y) * kFrameStride + static_cast<std::size_t>(x) * 4;
    return {at, at + 4};
}

class PlaceholderSettingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of one another's folder.
        config_ = fs::temp_directory_path() /
                  ("kest-pipewire-placeholder-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an interrupted run with the same id has to go first: create_directories
        // returns false for a folder that already exists, and the assertion below would fail.
        fs::remove_all(config_);
        ASSERT_TRUE(fs::create_directories(config_));
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        // An unset variable and an empty one are told apart here, so that TearDown can put back
        // exactly what was there. The value is copied into a string because setenv may invalidate
        // the pointer from getenv.
        hadConfig_ = saved != nullptr;
        savedConfig_ = hadConfig_ ? saved : "";
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        // The camera's reader, as the camera inside kest-pipewire finds its file.
        portable::testing::SetRegistryRoot((config_ / "kest-camera" / "registry").string());
        const Rgba red{200, 10, 20, 255};
        const Rgba green{10, 180, 30, 255};
        png_ = config_ / "picture.png";
        // Both rows are red on the left half and green on the right, so a swap of colour channels
        // or a shifted column changes the bytes the test reads back.
        ASSERT_TRUE(WriteFile(png_.string(),
                              EncodePng(4, 2, {red, red, green, green, red, red, green, green})));
    }
    void TearDown() override {
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // The registry root and the environment belong to the whole process, so later tests would
        // otherwise look into a folder that is gone.
        portable::testing::SetRegistryRoot({});  // the default root again
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot fail a test
        // that has passed.
        fs::remove_all(config_, ignored);
    }

    static ChildResult Run(const std::vector<std::string>& arguments) {
        return RunChild(KEST_PIPEWIRE_PROGRAM, arguments, ChildOutput::Separate);
    }

    // SetUp leaves this folder uncreated: the first test relies on the program making it, and the
    // link test needs the path free for its own link.
    fs::path Folder() const { return config_ / "kest-camera" / "placeholders"; }

    fs::path config_;
    fs::path png_;
    bool hadConfig_ = false;
    std::string savedConfig_;
};

TEST_F(PlaceholderSettingTest, TheCameraReadsThePictureFromTheFileThatIsWritten) {
    const ChildResult set = Run({"--placeholder", png_.string(), "--camera", "2"});
    ASSERT_EQ(set.exitCode, 0) << set.errors;
    const fs::path file = Folder() / "placeholder-2.bgra";
    EXPECT_EQ(set.output, "camera 2 shows 4x2 \"" + png_.string() +
                              "\" as its placeholder from its next start: " + file.string() + "\n");
    // The path is worked out twice, by the program in its own process and by the reader in this
    // one; a difference would leave the camera without its picture.
    EXPECT_EQ(PlaceholderFilePath(2), file);

    std::vector<std::uint8_t> read(kFrameBytes);
    ASSERT_TRUE(ReadPlaceholderFile(PlaceholderFilePath(2), read)) << "the camera refuses it";
    // 4 x 2 fills 1920 x 960 with black bars of 60 rows above and below.
    using Bytes = std::vector<std::uint8_t>;
    // The scale is 1920 / 4 = 480, so the picture is 2 * 480 = 960 rows high and covers rows 60 to
    // 1019. Row 59 is the last of the upper bar.
    EXPECT_EQ(Pixel(read, 0, 59), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(read, 0, 60), (Bytes{20, 10, 200, 255}));
    // Green starts at source column 2, which is 2 * 480 = 960 in the frame, and 1019 is the last
    // picture row. Its RGB 10, 180, 30 reads back as 30, 180, 10.
    EXPECT_EQ(Pixel(read, 960, 1019), (Bytes{30, 180, 10, 255}));
    EXPECT_EQ(Pixel(read, 1919, 1020), (Bytes{0, 0, 0, 255}));
    // Camera 1 keeps drawing its own.
    EXPECT_FALSE(ReadPlaceholderFile(PlaceholderFilePath(1), read));

    // The options come in the other order here, with --camera first, and mean the same.
    const ChildResult drawn = Run({"--camera", "2", "--placeholder-default"});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.errors;
    EXPECT_EQ(drawn.output, "camera 2 shows its drawn placeholder from its next start\n");
    EXPECT_FALSE(fs::exists(file));
    // Again, with nothing left to remove.
    EXPECT_EQ(Run({"--camera", "2", "--placeholder-default"}).exitCode, 0);
}

TEST_F(PlaceholderSettingTest, EachRefusalHasItsExitCodeAndLeavesNoFile) {
    // The file exists and can be read, so its refusal has to come from the PNG decoding and not
    // from opening it.
    ASSERT_TRUE(WriteFile((config_ / "not-a-picture.png").string(), {'n', 'o', 'p', 'e'}));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string error;
    };
    // Code 4 stands for a picture that cannot be used, code 2 for a wrong command line. The error
    // is a part of the message, not the whole of it.
    const Case cases[] = {
        {{"--placeholder", (config_ / "missing.png").string()}, 4, "missing.png"},
        {{"--placeholder", (config_ / "not-a-picture.png").string()}, 4, "PNG"},
        {{"--placeholder", png_.string(), "--placeholder-default"}, 2, "exclude each other"},
        {{"--placeholder"}, 2, "--placeholder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.error);
        const ChildResult refused = Run(c.arguments);
        EXPECT_EQ(refused.exitCode, c.exitCode);
        EXPECT_NE(refused.errors.find(c.error), std::string::npos) << refused.errors;
        EXPECT_EQ(refused.output, "");
    }
    EXPECT_FALSE(fs::exists(Folder() / "placeholder-1.bgra"));
}

TEST_F(PlaceholderSettingTest, AFolderThatIsALinkOrOpenToOthersIsRefused) {
    fs::create_directories(Folder().parent_path());
    const fs::path elsewhere = config_ / "elsewhere";
    fs::create_directories(elsewhere);
    // The link needs an existing parent and a free name, which is why just the parent folder was
    // created above.
    fs::create_directory_symlink(elsewhere, Folder());
    ChildResult refused = Run({"--placeholder", png_.string()});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(refused.errors.find("is no plain folder"), std::string::npos) << refused.errors;
    // An empty target shows that nothing was written through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // This removes the link itself and not the folder it points to, so a real folder can take the
    // same path.
    fs::remove(Folder());
    fs::create_directory(Folder());
    // The mode is set by chmod because the process's umask can take write permission away from a
    // folder as it is created.
    ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
    refused = Run({"--placeholder", png_.string()});
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_NE(refused.errors.find("lets others write to it"), std::string::npos) << refused.errors;
    EXPECT_TRUE(fs::is_empty(Folder()));
}

}  // namespace
}  // namespace velmora::kest::camera::testing
