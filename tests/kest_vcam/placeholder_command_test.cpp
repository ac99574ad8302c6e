// kest-vcam placeholder: its command lines, the file it writes being one the camera's reader
// takes with the image fitted in, --default removing it, and its refusals with their exit
// codes: an image it cannot read or decode, a folder that others may write to or that is no
// plain folder. In process against folders of the test's own, and the program itself
// against the prefix's program data.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

#include <sddl.h>
#include <shlobj.h>

#include "channel/frame_channel_layout.h"
#include "picture/placeholder_file_io.h"
#include "tests/kest_feed/png_writer.h"
#include "tests/support/child_process.h"
#include "tools/kest_vcam/placeholder_command.h"
#include "tools/kest_vcam/placeholder_folder.h"
#include "tools/kest_vcam/placeholder_options.h"
#include "tools/kest_vcam/vcam_options.h"
#include "tools/kest_vcam/vcam_run.h"
#include "tools/still_picture/picture_fit.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::vcam {
namespace {

namespace fs = std::filesystem;
using camera::kFrameBytes;
using camera::kFrameStride;

// What a command printed on each stream, through temporary files.
class Captured {
  public:
    // Both streams are open for writing and reading, so the command can print to them and Read can
    // take the text back through the same handle. The system deletes the files when the destructor
    // closes them.
    Captured() : out_(std::tmpfile()), err_(std::tmpfile()) {}
    ~Captured() {
        std::fclose(out_);
        std::fclose(err_);
    }
    // A copy would hold the same two streams, and the second destructor would close them again.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    std::FILE* Out() { return out_; }
    std::FILE* Err() { return err_; }
    std::string OutText() { return Read(out_); }
    std::string ErrText() { return Read(err_); }

  private:
    // The flush and rewind have to stand between the command's writes and the reads, as C requires
    // for a stream used both ways. Because Read starts from the beginning each time, a test may
    // ask for the text more than once and gets all of it.
    static std::string Read(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char chunk[512];
        // fread returns the number of bytes it got, so the last, shorter piece is appended at its
        // true length: 600 bytes arrive as 512 and then 88. Zero ends the loop.
        while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file))
            text.append(chunk, got);
        return text;
    }
    std::FILE* out_;
    std::FILE* err_;
};

// A red picture of 4 x 2 pixels with a green right half: fitted, it fills the frame.
std::vector<camera::testing::Rgba> RedAndGreen() {
    const camera::testing::Rgba red{200, 10, 20, 255};
    const camera::testing::Rgba green{10, 180, 30, 255};
    return {red, red, green, green, red, red, green, green};
}

// Returns the four bytes of one pixel in the order the frame stores them: blue, green, red, alpha.
// Rows lie kFrameStride bytes apart and pixels 4 bytes, so x = 960 starts at byte 3840 of its row.
// Nothing checks the range, so x and y must lie inside the frame.
std::vector<std::uint8_t> Pixel(const std::vector<std::uint8_t>& frame, int x, int y) {
    const std::uint8_t* at =
        frame.data() + static_cast<std::size_t>(y) * kFrameStride + static_cast<std::size_t>(x) * 4;
    return {at, at + 4};
}

// Gives each test a root folder of its own with a small PNG in it. The placeholder folder is only
// named here and not created, so a test can let the command make it or first put something else in
// its place.
class PlaceholderCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep test processes that run side by side out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("kest-vcam-placeholder-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a broken-off run may have this
        // name. create_directories returns true only when it made something, so a leftover would
        // fail the next line.
        fs::remove_all(root_);
        ASSERT_TRUE(fs::create_directories(root_));
        folder_ = root_ / "Kest Camera";
        file_ = folder_ / "placeholder-2.bgra";
        png_ = root_ / "picture.png";
        ASSERT_TRUE(camera::testing::WriteFile(png_.string(),
                                               camera::testing::EncodePng(4, 2, RedAndGreen())));
    }
    void TearDown() override {
        // With the error code the call does not throw, so a file that cannot be deleted does not
        // turn a passed test into a failed one.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Takes the words that follow "placeholder" on the command line, without the command itself.
    // The output path is handed in as file_, so these runs never touch the program data folder
    // whatever the camera number is.
    int Run(std::vector<const wchar_t*> arguments, Captured& captured) {
        std::string error;
        PlaceholderOptions options;
        EXPECT_TRUE(ParsePlaceholderOptions(static_cast<int>(arguments.size()), arguments.data(),
                                            options, error))
            << error;
        return RunPlaceholder(options, file_, captured.Out(), captured.Err());
    }

    // Makes `folder` with the security descriptor of `sddl`.
    void MakeFolder(const wchar_t* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The system allocates the descriptor, and LocalFree below gives it back once the folder
        // has been made.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
        // The security is applied as the folder is created, including the owner the descriptor
        // names. On Windows, naming Administrators as owner works only for a process that may
        // assign that owner, such as an elevated one.
        const BOOL made = CreateDirectoryW(folder_.c_str(), &attributes);
        LocalFree(descriptor);
        ASSERT_TRUE(made) << "CreateDirectoryW: " << GetLastError();
    }

    fs::path root_;
    fs::path folder_;
    fs::path file_;
    fs::path png_;
};

TEST(KestVcamPlaceholderOptions, EachCommandLine) {
    struct Case {
        std::vector<const wchar_t*> arguments;
        std::uint32_t camera;
        bool useDrawn;
        const wchar_t* image;
    };
    // Without --camera the number is 1, and --camera may stand before or after the image. With
    // --default there is no image, so its text stays empty.
    const Case cases[] = {
        {{L"placeholder", L"a.png"}, 1, false, L"a.png"},
        {{L"placeholder", L"--camera", L"8", L"b.jpg"}, 8, false, L"b.jpg"},
        {{L"placeholder", L"c.png", L"--camera", L"3"}, 3, false, L"c.png"},
        {{L"placeholder", L"--default"}, 1, true, L""},
        {{L"placeholder", L"--camera", L"2", L"--default"}, 2, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        std::string error;
        const std::optional<Options> options =
            ParseOptions(static_cast<int>(c.arguments.size()), c.arguments.data(), error);
        ASSERT_TRUE(options.has_value()) << error;
        EXPECT_EQ(options->command, Command::Placeholder);
        EXPECT_EQ(options->placeholder.camera, c.camera);
        EXPECT_EQ(options->placeholder.useDrawn, c.useDrawn);
        EXPECT_EQ(options->placeholder.image, c.image);
    }
}

// Messages are compared whole, so new wording in the parser needs the same change here. The option
// --all-users is refused although add knows it: each command accepts its own options.
TEST(KestVcamPlaceholderOptions, EachUsageErrorNamesWhatIsWrong) {
    const std::pair<std::vector<const wchar_t*>, std::string> cases[] = {
        {{L"placeholder"}, "placeholder needs an IMAGE or --default"},
        {{L"placeholder", L"--camera", L"2"}, "placeholder needs an IMAGE or --default"},
        {{L"placeholder", L"a.png", L"--default"},
         "placeholder takes an IMAGE or --default, not both"},
        {{L"placeholder", L"a.png", L"b.png"}, "unexpected argument 'b.png'"},
        {{L"placeholder", L"--all-users", L"a.png"}, "unknown option '--all-users'"},
        {{L"placeholder", L"--default", L"--default"}, "--default is given twice"},
        {{L"placeholder", L"a.png", L"--camera"}, "--camera needs a value"},
        {{L"placeholder", L"--camera", L"0", L"a.png"},
         "--camera needs a camera number from 1 to 8, not '0'"},
        {{L"placeholder", L"--camera", L"9", L"a.png"},
         "--camera needs a camera number from 1 to 8, not '9'"},
        {{L"placeholder", L"--camera", L"1", L"--camera", L"2", L"a.png"},
         "--camera is given twice"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(message);
        std::string error;
        EXPECT_FALSE(ParseOptions(static_cast<int>(arguments.size()), arguments.data(), error));
        EXPECT_EQ(error, message);
    }
}

TEST(KestVcamPlaceholderOptions, TheHelpExplainsTheCommandAndItsExitCodes) {
    const std::string help = VcamHelp();
    // The last two pieces come from the list of exit codes, so a changed number there fails as
    // well as a missing entry. EXPECT lets one run report every missing piece.
    for (const char* word : {"placeholder [--camera N] IMAGE | --default", "--default",
                             "--camera N", "5 the", "6 the placeholder folder"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST_F(PlaceholderCommandTest, TheFileHoldsTheFittedImageAndTheReaderTakesIt) {
    Captured captured;
    ASSERT_EQ(Run({png_.c_str()}, captured), kSuccess) << captured.ErrText();
    EXPECT_NE(captured.OutText().find("4x2"), std::string::npos) << captured.OutText();

    // The buffer has the size of one whole frame before the reader gets it, and Pixel relies on
    // that size.
    std::vector<std::uint8_t> read(kFrameBytes);
    ASSERT_TRUE(camera::ReadPlaceholderFile(file_, read)) << "the camera refuses the file";
    // 4 x 2 fills 1920 x 960 with black bars of 60 rows above and below.
    using Bytes = std::vector<std::uint8_t>;
    // The scale is 1920 / 4 = 480, so the picture is 2 x 480 = 960 rows high and (1080 - 960) / 2
    // = 60 rows remain on each side. Rows 59 and 60 lie on either side of the upper edge, 1019 and
    // 1020 of the lower one. Columns 959 and 960 meet at the colour edge, so blending there would
    // show. Red {200, 10, 20} reads as {20, 10, 200} because blue comes first.
    EXPECT_EQ(Pixel(read, 0, 59), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(read, 0, 60), (Bytes{20, 10, 200, 255}));
    EXPECT_EQ(Pixel(read, 959, 1019), (Bytes{20, 10, 200, 255}));
    EXPECT_EQ(Pixel(read, 960, 60), (Bytes{30, 180, 10, 255}));
    EXPECT_EQ(Pixel(read, 1919, 1020), (Bytes{0, 0, 0, 255}));

    // The same image through the tools' decoder and fit, byte for byte.
    camera::StillPicture still;
    std::string error;
    ASSERT_EQ(camera::LoadStillPicture(png_, {}, still, error), camera::PictureLoad::Loaded);
    std::vector<std::uint8_t> fitted(kFrameBytes);
    camera::FitToFrame(still, fitted);
    // The pixels above were worked out by hand and cover a few places; this finds a difference
    // anywhere in the frame.
    EXPECT_TRUE(read == fitted);
    // The folder made now is one the next run accepts as it stands.
    const FolderCheck again = PreparePlaceholderFolder(folder_);
    EXPECT_EQ(again.verdict, FolderVerdict::Ready) << again.problem;
}

TEST_F(PlaceholderCommandTest, AJpegIsDecodedAndFitted) {
    Captured captured;
    const fs::path jpeg = KEST_VCAM_TEST_JPEG;
    ASSERT_EQ(Run({jpeg.c_str()}, captured), kSuccess) << captured.ErrText();
    std::vector<std::uint8_t> read(kFrameBytes);
    ASSERT_TRUE(camera::ReadPlaceholderFile(file_, read));
    // 4:3 in 16:9: bars of 240 columns left and right; the colour 0x3366CC within JPEG's loss.
    EXPECT_EQ(Pixel(read, 239, 540), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    // In the frame's byte order the colour 0x3366CC is CC, 66, 33. Each may be off by 8, but alpha
    // is exact, since a JPEG carries none and the frame has to be opaque.
    const std::vector<std::uint8_t> centre = Pixel(read, 960, 540);
    EXPECT_NEAR(centre[0], 0xCC, 8);
    EXPECT_NEAR(centre[1], 0x66, 8);
    EXPECT_NEAR(centre[2], 0x33, 8);
    EXPECT_EQ(centre[3], 255);
}

TEST_F(PlaceholderCommandTest, DefaultRemovesTheFileAndIsDoneWhenThereIsNone) {
    Captured first;
    ASSERT_EQ(Run({png_.c_str()}, first), kSuccess) << first.ErrText();
    // Without this, the check after --default would also pass if no file had ever been written.
    ASSERT_TRUE(fs::exists(file_));
    Captured second;
    // The second run has a file to remove and the third finds none; both count as success, because
    // the state asked for is reached either way.
    EXPECT_EQ(Run({L"--default"}, second), kSuccess) << second.ErrText();
    EXPECT_FALSE(fs::exists(file_));
    Captured third;
    EXPECT_EQ(Run({L"--default"}, third), kSuccess) << third.ErrText();
}

TEST_F(PlaceholderCommandTest, AnImageItCannotReadOrDecodeWritesNothing) {
    // The name ends in .png but the content is plain text, so the refusal has to come from the
    // bytes.
    const fs::path text = root_ / "notes.png";
    ASSERT_TRUE(camera::testing::WriteFile(text.string(), {'n', 'o', 't', ' ', 'a', 'n'}));
    const fs::path missing = root_ / "missing.png";
    const fs::path cut = root_ / "cut.png";
    std::vector<std::uint8_t> bytes = camera::testing::EncodePng(4, 2, RedAndGreen());
    // Half the file still begins with a valid PNG signature, so the decoder starts on it and has
    // to notice that the rest is absent.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(camera::testing::WriteFile(cut.string(), bytes));
    for (const fs::path& image : {text, missing, cut}) {
        SCOPED_TRACE(image.string());
        Captured captured;
        EXPECT_EQ(Run({image.c_str()}, captured), kBadImage);
        EXPECT_NE(captured.ErrText().find("kest-vcam: "), std::string::npos);
        EXPECT_FALSE(fs::exists(file_));
    }
}

// Wine keeps a file's security as Unix mode bits: what it reads back of a folder is the
// owner's and SYSTEM's full control and at most read for everyone.
bool KeepsFileAccessLists() {
    // Wine's ntdll exports this function and Windows' own does not. The library is loaded in every
    // process, so its handle can be asked for without loading it.
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
}

// The judgment itself, over security descriptors in memory, which Wine keeps whole.
TEST(KestVcamPlaceholderFolder, OnlyAdministratorsAndSystemMayOwnOrWrite) {
    // The accepted cases show what is harmless: read and execute rights for ordinary users, and a
    // deny entry, which gives nobody a right.
    struct Case {
        const wchar_t* sddl;
        bool accepted;
    };
    // Each refused case has one fault. An owner outside the two accounts is refused even with a
    // tight list, since an owner can rewrite it. The generic rights GW and GA include writing and
    // must count although they are not file-specific bits. The CO entry applies only to what is
    // created inside, where it would give the creator full control. Adding a subfolder, changing
    // the list or deleting is each enough alone.
    const Case cases[] = {
        {kPlaceholderFolderSddl, true},
        {L"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
        {L"O:BAD:P(D;OICI;FA;;;WD)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)", true},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FRFX;;;AU)(A;OICI;FR;;;WD)", true},
        {L"O:BUD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", false},
        {L"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;BA)", false},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FRFXFW;;;BU)", false},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;GW;;;AU)", false},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;GA;;;WD)", false},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)", false},
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x00000004;;;BU)", false},  // add a subfolder
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x00040000;;;BU)", false},  // WRITE_DAC
        {L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;SD;;;LS)", false},          // DELETE
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sddl, c.sddl + wcslen(c.sddl)));
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        // The owner and the list will point into the descriptor, so it may be freed only after
        // FolderLooseness has returned.
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        BOOL present = FALSE;
        EXPECT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
        EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        // An absent list is passed as null, the same as a null list. An empty answer means the
        // folder is accepted; otherwise the text says what is wrong with it.
        const std::string problem = FolderLooseness(owner, present ? dacl : nullptr);
        EXPECT_EQ(problem.empty(), c.accepted) << problem;
        LocalFree(descriptor);
    }
    // No access list at all lets everyone do anything; Wine's SDDL parser makes an empty one
    // of "D:NO_ACCESS_CONTROL", so the null list is given directly.
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    // A null list grants everything while an empty one grants nothing, so the two must not be
    // confused. The owner given here is an accepted one, which leaves the list as the sole cause.
    EXPECT_EQ(FolderLooseness(administrators, nullptr),
              "has no access list, so everyone may write to it");
}

TEST_F(PlaceholderCommandTest, AFolderOthersMayWriteToIsRefusedNotUsed) {
    if (!KeepsFileAccessLists())
        GTEST_SKIP() << "Wine keeps a file's security as Unix mode bits, which cannot give "
                        "others write access; the judgment is tested in memory above";
    // Users may add files: anyone could plant a picture.
    MakeFolder(L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFXFW;;;BU)");
    // The folder is there before the run, so the command has to judge it as it finds it. Its owner
    // is acceptable, and the write right in the entry for Users is what makes it refused.
    Captured captured;
    EXPECT_EQ(Run({png_.c_str()}, captured), kFolderRefused);
    EXPECT_NE(captured.ErrText().find("lets others than Administrators and SYSTEM write"),
              std::string::npos)
        << captured.ErrText();
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PlaceholderCommandTest, AFolderWithNoAccessListOrAFileInItsPlaceIsRefused) {
    if (KeepsFileAccessLists()) {
        // Wine turns a null access list into mode 0, which reads back as SYSTEM's alone.
        MakeFolder(L"O:BAD:NO_ACCESS_CONTROL");
        Captured captured;
        EXPECT_EQ(Run({png_.c_str()}, captured), kFolderRefused) << captured.ErrText();
        EXPECT_FALSE(fs::exists(file_));
        // The folder has to go so that a plain file can take its name below. Under Wine this first
        // half is passed over and the test starts with the file.
        fs::remove_all(folder_);
    }
    ASSERT_TRUE(camera::testing::WriteFile(folder_.string(), {1, 2, 3}));
    Captured captured;
    EXPECT_EQ(Run({png_.c_str()}, captured), kFolderRefused) << captured.ErrText();
    EXPECT_NE(captured.ErrText().find("no plain folder"), std::string::npos) << captured.ErrText();
}

// The program itself, on the prefix's program data folder that the camera reads.
TEST(KestVcamPlaceholderProgram, WritesTheFileTheCameraReadsThenRemovesIt) {
    const fs::path file = camera::PlaceholderFilePath(7);
    ASSERT_FALSE(file.empty());
    // This path is shared by the whole prefix and not cleared by a fixture. A file left there by
    // an earlier run would let the read below succeed without the program having written anything.
    fs::remove(file);
    const fs::path png = fs::temp_directory_path() /
                         ("kest-vcam-program-" + std::to_string(GetCurrentProcessId()) + ".png");
    ASSERT_TRUE(
        camera::testing::WriteFile(png.string(), camera::testing::EncodePng(4, 2, RedAndGreen())));
    using camera::testing::ChildOutput;
    using camera::testing::RunChild;
    // The tests above hand over a path of their own; here the program has to find camera 7's path
    // itself, and its exit code is the one a shell would see.
    const auto set = RunChild(KEST_VCAM_PATH, {"placeholder", "--camera", "7", png.string()},
                              ChildOutput::Merged);
    ASSERT_TRUE(set.started);
    EXPECT_EQ(set.exitCode, kSuccess) << set.output;
    std::vector<std::uint8_t> read(kFrameBytes);
    EXPECT_TRUE(camera::ReadPlaceholderFile(file, read)) << "the camera refuses " << file.string();

    // This runs while a good placeholder is in place, and a refused image must leave the camera
    // with a file it can read.
    const auto unreadable =
        RunChild(KEST_VCAM_PATH, {"placeholder", "--camera", "7", png.string() + ".missing"},
                 ChildOutput::Merged);
    EXPECT_EQ(unreadable.exitCode, kBadImage) << unreadable.output;
    EXPECT_TRUE(camera::ReadPlaceholderFile(file, read)) << "a refused image changed the file";

    const auto drawn = RunChild(KEST_VCAM_PATH, {"placeholder", "--camera", "7", "--default"},
                                ChildOutput::Merged);
    EXPECT_EQ(drawn.exitCode, kSuccess) << drawn.output;
    EXPECT_FALSE(fs::exists(file));
    fs::remove(png);
}

}  // namespace
}  // namespace velmora::kest::vcam
