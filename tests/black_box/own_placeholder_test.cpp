// A camera's own placeholder picture as a third party sees it: camera N's file in the
// placeholder folder (on portable the one the registry names, on Windows the program data's),
// and the first RGB32 sample after a start showing that file's picture byte for byte, or the
// drawn placeholder whenever the file is no good.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "picture/placeholder_file.h"
#include "picture/placeholder_file_io.h"
#include "picture/placeholder_location.h"
#include "platform/api.h"
#include "platform/com_ptr.h"
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "platform/portable/testing.h"
#endif
#include "server/camera_source_clsid.h"
#include "tests/black_box/camera_activation.h"
#include "tests/black_box/camera_events.h"
#include "tests/black_box/camera_library.h"
#include "tests/black_box/expected_pictures.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {
namespace {

constexpr std::uint32_t kCamera = 4;

std::vector<std::uint8_t> DistinctPicture() {
    std::vector<std::uint8_t> picture(kPlaceholderPixelBytes);
    // Multiplying by a large odd constant and keeping bits 11 to 18 scatters the values over all
    // four channels, alpha included, yet gives the same picture on each call.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
    return picture;
}

class OwnPlaceholderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UsePlaceholderFolder();
        // The neighbour is cleared too, because the first test starts it and expects it to have no
        // file. remove_all also copes with a directory left at the file's path.
        for (std::uint32_t camera : {kCamera, kCamera + 1}) {
            RemoveRealChannel(CameraChannelName(camera));
            std::filesystem::remove_all(folder_ / PlaceholderFileName(camera));
        }
        ASSERT_TRUE(library_.Load()) << "cannot load " << KEST_CAMERA_LIBRARY;
    }
    void TearDown() override {
        for (std::uint32_t camera : {kCamera, kCamera + 1}) {
            RemoveRealChannel(CameraChannelName(camera));
            std::filesystem::remove_all(folder_ / PlaceholderFileName(camera));
        }
        // The error_code overloads report a failure here instead of throwing, so an absent
        // good.bgra does not cut the cleanup short.
        std::error_code ignored;
        std::filesystem::remove(folder_ / "good.bgra", ignored);
        if (madeFolder_)
            std::filesystem::remove_all(folder_, ignored);
#ifndef _WIN32
        portable::testing::SetRegistryRoot("");
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(root_, ignored);
#endif
    }

#ifdef _WIN32
    // The folder the library finds by itself.
    void UsePlaceholderFolder() {
        folder_ = PlaceholderFilePath(kCamera).parent_path();
        ASSERT_FALSE(folder_.empty());
        // Made only for this test and removed after it: kest-vcam judges a folder it finds
        // by its access list, which one made here would not have.
        madeFolder_ = std::filesystem::create_directories(folder_);
    }
#else
    // A folder of this test's own, named where the library looks for it.
    void UsePlaceholderFolder() {
        // The process id keeps test processes that run side by side out of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("kest-own-placeholder-" + std::to_string(ProcessId()));
        // create_directories returns false for a folder that already exists, so leftovers under a
        // reused process id would fail the assertion below.
        std::filesystem::remove_all(root_);
        folder_ = root_ / "pictures";
        ASSERT_TRUE(std::filesystem::create_directories(folder_));
        // The library keeps its own copy of the registry layer, which finds its root here.
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // The path must be the one the library derives from XDG_CONFIG_HOME, otherwise the value
        // written below would land in a registry the library does not read.
        portable::testing::SetRegistryRoot((root_ / "config/kest-camera/registry").string());
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlaceholderFolderKey, 0, nullptr, 0,
                                  KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string value = folder_.u16string();
        // The size is in bytes and counts the terminating zero: a path of 10 UTF-16 units is
        // passed as (10 + 1) * 2 = 22.
        ASSERT_EQ(RegSetValueExW(key, kPlaceholderFolderValue, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
#endif

    std::filesystem::path File() const {
        return folder_ / PlaceholderFileName(kCamera);
    }

    // The first RGB32 sample of a fresh start of `camera`.
    ::testing::AssertionResult FirstSample(std::uint32_t camera, std::vector<std::uint8_t>& bytes) {
        ActivatedCamera activated;
        // Camera numbers start at 1 and the table at 0, so camera 4 takes entry 3.
        if (auto made = Activate(library_, activated, kCameraClsids[camera - 1]); !made)
            return made;
        // Borrowed from `activated`, so it must not be used once Close has run.
        IMFMediaSource* source = activated.source.Get();
        ComPtr<IMFPresentationDescriptor> presentation;
        ComPtr<IMFMediaTypeHandler> handler;
        {
            BOOL selected = FALSE;
            ComPtr<IMFStreamDescriptor> descriptor;
            if (FAILED(source->CreatePresentationDescriptor(presentation.Put())) ||
                FAILED(presentation->GetStreamDescriptorByIndex(0, &selected, descriptor.Put())) ||
                FAILED(descriptor->GetMediaTypeHandler(handler.Put())))
                return ::testing::AssertionFailure() << "no stream descriptor";
        }
        // The type has to be chosen before Start, which takes the presentation with the format
        // current at that moment.
        if (auto selected = SelectFormat(handler.Get(), MFVideoFormat_RGB32); !selected)
            return selected;
        // An initialised, empty PROPVARIANT asks Start to begin at the current position.
        PROPVARIANT startPosition;
        PropVariantInit(&startPosition);
        if (FAILED(source->Start(presentation.Get(), &GUID_NULL, &startPosition)))
            return ::testing::AssertionFailure() << "the camera did not start";
        ComPtr<IUnknown> announced;
        ComPtr<IMFMediaStream> stream;
        // MENewStream comes first because it carries the stream object, without which neither the
        // stream's own event nor a sample can be asked for. The next event is taken from the
        // source again, and MEStreamStarted from the stream.
        if (auto taken = TakeEvent(source, MENewStream, &announced); !taken)
            return taken;
        if (FAILED(announced->QueryInterface(IID_IMFMediaStream, stream.PutVoid())))
            return ::testing::AssertionFailure() << "the announced object is no stream";
        if (auto taken = TakeEvent(source, MESourceStarted); !taken)
            return taken;
        if (auto taken = TakeEvent(stream.Get(), MEStreamStarted); !taken)
            return taken;
        LONGLONG lastSampleTime = 0;
        if (auto requested = RequestOneSample(stream.Get(), lastSampleTime, bytes); !requested)
            return requested;
        source->Stop();
        // The local references are dropped by hand because they would otherwise outlive the Close
        // call in the return statement. Both tests end by asking whether the library can unload,
        // which a reference still held would prevent.
        stream = nullptr;
        announced = nullptr;
        handler = nullptr;
        presentation = nullptr;
        return activated.Close();
    }

    std::filesystem::path root_;
    // True only if this run created the folder, so that TearDown leaves one that was already there
    // in place. The portable setup does not set it, since removing root_ takes the folder along.
    bool madeFolder_ = false;
    std::filesystem::path folder_;
    CameraLibrary library_;
};

TEST_F(OwnPlaceholderTest, AGoodFileIsShownByteForByteAndOnlyByItsOwnCamera) {
    const std::vector<std::uint8_t> picture = DistinctPicture();
    ASSERT_EQ(WritePlaceholderFile(File(), picture), 0);
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(FirstSample(kCamera, bytes));
    // Comparing inside EXPECT_TRUE keeps a failure down to the message instead of printing pixel
    // values.
    EXPECT_TRUE(bytes == picture) << "camera " << kCamera << " does not show its file";

    // The file of camera 4 is still in the folder during this start, so a camera that picked up
    // any file it found there would fail here.
    std::vector<std::uint8_t> neighbour;
    ASSERT_TRUE(FirstSample(kCamera + 1, neighbour));
    ExpectedPictures expected;
    EXPECT_TRUE(expected.NotePlaceholder(SampleFormat::Rgb32, neighbour))
        << "camera " << kCamera + 1 << " has no file and draws its own";
    // S_OK means that no object of the library is left alive, so this also checks that both starts
    // released everything.
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
}

// One way to spoil the camera's file. `apply` receives the path, where nothing exists yet, and its
// own copy of a good file's bytes to change; it has to create whatever should stand at that path.
// `name` labels failures of that case.
struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes)> apply;
};

// Stores the value in four bytes, lowest first: 7688 is 0x1E08 and becomes 08 1E 00 00. The offset
// must leave room for all four.
void SetField(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An empty vector leaves a file of zero bytes, which the "empty" case relies on. fclose is checked
// because buffered data may only reach the disk there.
void Write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(file.string().c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    EXPECT_EQ(std::fclose(out), 0);
}

// Each fault starts the camera with the drawn placeholder: the picture of a camera that has
// no file at all.
TEST_F(OwnPlaceholderTest, EveryFaultyFileGivesTheDrawnPlaceholder) {
    // The reference for all cases below. It is checked against the expected placeholder first, so
    // that the later comparisons do not rest on an arbitrary picture.
    std::vector<std::uint8_t> drawn;
    ASSERT_TRUE(FirstSample(kCamera, drawn)) << "no file yet";
    ExpectedPictures expected;
    ASSERT_TRUE(expected.NotePlaceholder(SampleFormat::Rgb32, drawn));

    const std::vector<std::uint8_t> picture = DistinctPicture();
    // Kept under a name that is not the camera's own, so the camera does not show it. It supplies
    // the bytes to damage and is also the target of the symbolic link.
    const std::filesystem::path good = folder_ / "good.bgra";
    ASSERT_EQ(WritePlaceholderFile(good, picture), 0);
    std::vector<std::uint8_t> goodBytes(kPlaceholderFileBytes);
    {
        std::FILE* in = std::fopen(good.string().c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(std::fread(goodBytes.data(), 1, goodBytes.size(), in), goodBytes.size());
        std::fclose(in);
    }
    using Path = const std::filesystem::path&;
    using Bytes = std::vector<std::uint8_t>&;
    // Each entry differs from a good file in one respect, so a failure points at a single check.
    // The XOR edits change the byte whatever it held before, and the stride 7688 is 8 more than
    // 1920 * 4 = 7680. The last entries ignore the bytes and put something other than a regular
    // file at the path. Opening a FIFO for reading normally blocks until a writer appears, so that
    // case also shows that the camera does not wait for one.
    const Damage damages[] = {
        {"empty", [](Path f, Bytes b) { b.clear(), Write(f, b); }},
        {"short", [](Path f, Bytes b) { b.pop_back(), Write(f, b); }},
        {"long", [](Path f, Bytes b) { b.push_back(0), Write(f, b); }},
        {"wrong magic", [](Path f, Bytes b) { b[3] ^= 1, Write(f, b); }},
        {"wrong version", [](Path f, Bytes b) { SetField(b, 4, 2), Write(f, b); }},
        {"wrong size", [](Path f, Bytes b) { SetField(b, 8, 1280), Write(f, b); }},
        {"wrong stride", [](Path f, Bytes b) { SetField(b, 16, 7688), Write(f, b); }},
        {"CRC off", [](Path f, Bytes b) { b[27] ^= 0x40, Write(f, b); }},
        {"a directory", [](Path f, Bytes) { std::filesystem::create_directory(f); }},
#ifndef _WIN32
        {"a symbolic link to a good file",
         [&](Path f, Bytes) { std::filesystem::create_symlink(good, f); }},
        {"a FIFO nobody writes", [](Path f, Bytes) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }},
#endif
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Clears what the previous case left, be it a file, a directory or a FIFO. For a symbolic
        // link only the link goes and good.bgra stays.
        std::filesystem::remove_all(File());
        // A fresh copy for each case keeps the damage from adding up; otherwise "long" would
        // follow "empty" with a file of one byte.
        std::vector<std::uint8_t> bytes = goodBytes;
        damage.apply(File(), bytes);
        std::vector<std::uint8_t> shown;
        // A start that fails ends the test, while a wrong picture only marks its case and lets the
        // remaining ones run.
        ASSERT_TRUE(FirstSample(kCamera, shown));
        EXPECT_TRUE(shown == drawn) << "the camera did not fall back to the drawn placeholder";
    }
    // Asked once after all the starts, so a reference leaked on any of the fallback paths shows up
    // here.
    EXPECT_HR(library_.DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace velmora::kest::camera::testing
