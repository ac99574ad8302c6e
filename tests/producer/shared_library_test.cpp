// The shared build of the SDK: it exports the C functions and nothing else, and they work
// when a program finds them at run time, as a foreign-function interface does.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "producer/kest_producer.h"
#include "tests/producer/exported_names.h"

#ifdef _WIN32
#include "channel/channel_view.h"
#include "channel/frame_channel.h"
#include "channel/frame_channel_layout.h"
#include "platform/api.h"
#else
#include <dlfcn.h>
#endif

namespace velmora::kest::camera {
namespace {

// Loads the shared library at run time, looks its functions up by name and calls them through the
// pointers found. SharedLibrary owns the module handle, and each test makes one, asserts that it
// loaded and only then looks names up. The pointers are good only while that object lives, so it
// stays a local of the test. The Windows round trip also opens the channel from the camera's side
// and compares the bytes that arrive with those sent.
const std::set<std::string> kApi = {
    "kest_producer_open",
    "kest_producer_open_camera",
    "kest_producer_publish",
    "kest_producer_publish_picture",
    "kest_producer_sleep_until_next_frame",
    "kest_producer_consumer_alive",
    "kest_producer_wait_for_consumer",
    "kest_producer_close",
    "kest_producer_result_message",
    "kest_producer_camera_result_message",
};

// Owns one load of the library, from constructor to destructor. A failed load leaves the handle
// null and is reported by Loaded alone, so callers must check that before Find.
class SharedLibrary {
  public:
    SharedLibrary() {
#ifdef _WIN32
        // Copied beside this program by the build.
        module_ = LoadLibraryW(L"kest_producer.dll");
#else
        // RTLD_NOW resolves the library's undefined functions here, so an unresolved one fails the
        // load rather than a later call.
        module_ = dlopen(KEST_PRODUCER_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
#endif
    }
    ~SharedLibrary() {
#ifdef _WIN32
        if (module_ != nullptr)
            FreeLibrary(static_cast<HMODULE>(module_));
#else
        if (module_ != nullptr)
            dlclose(module_);
#endif
    }
    // A copy would hold the same handle and unload it a second time.
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool Loaded() const {
        return module_ != nullptr;
    }
    template <class Function>
    Function* Find(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<Function*>(
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name)));
#else
        return reinterpret_cast<Function*>(dlsym(module_, name));
#endif
    }
    std::set<std::string> Exports() const {
#ifdef _WIN32
        return testing::ExportedNames(module_);
#else
        return testing::ExportedNames(KEST_PRODUCER_SHARED_LIBRARY);
#endif
    }

  private:
    void* module_ = nullptr;
};

TEST(ProducerSharedLibraryTest, ExportsExactlyTheCFunctions) {
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded());
    EXPECT_EQ(library.Exports(), kApi);
    // The set compares names only; this also shows that each one resolves to an address.
    for (const std::string& name : kApi)
        EXPECT_NE(library.Find<void()>(name.c_str()), nullptr) << name;
    EXPECT_EQ(library.Find<void()>("CreateFileMappingW"), nullptr)
        << "the platform layer stays inside";
}

TEST(ProducerSharedLibraryTest, FunctionsFoundAtRunTimeWork) {
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded());
    auto* message =
        library.Find<decltype(kest_producer_result_message)>("kest_producer_result_message");
    auto* open = library.Find<decltype(kest_producer_open)>("kest_producer_open");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(open, nullptr);
    // Compared as text, because the library and this program may each hold their own copy of the
    // string.
    EXPECT_STREQ(message(KEST_PRODUCER_TIMED_OUT),
                 kest_producer_result_message(KEST_PRODUCER_TIMED_OUT));
    EXPECT_EQ(open(nullptr), KEST_PRODUCER_INVALID_ARGUMENT);
}

#ifdef _WIN32
// On Windows the library works on the one real section, which this process reads as the
// camera does.
TEST(ProducerSharedLibraryTest, RoundTripThroughTheLibrary) {
    SharedLibrary library;
    ASSERT_TRUE(library.Loaded());
    auto* open = library.Find<decltype(kest_producer_open)>("kest_producer_open");
    auto* publish = library.Find<decltype(kest_producer_publish)>("kest_producer_publish");
    auto* alive =
        library.Find<decltype(kest_producer_consumer_alive)>("kest_producer_consumer_alive");
    auto* close = library.Find<decltype(kest_producer_close)>("kest_producer_close");
    ASSERT_TRUE(open && publish && alive && close);

    FrameChannel camera;
    ASSERT_TRUE(camera.Open());
    KestProducer* producer = nullptr;
    ASSERT_EQ(open(&producer), KEST_PRODUCER_OK);
    std::vector<std::uint8_t> picture(kFrameBytes);
    // Since 251 is prime, the pattern does not keep step with power-of-two sizes: byte 251 is 0
    // again, but byte 256 is 5. Shifted data would therefore show.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i % 251);
    EXPECT_EQ(publish(producer, picture.data(), picture.size(), 4242), KEST_PRODUCER_OK);
    // Starts as neither answer, so the 0 expected below must have been written by the call.
    int fresh = -1;
    EXPECT_EQ(alive(producer, 1000000, &fresh), KEST_PRODUCER_OK);
    EXPECT_EQ(fresh, 0);
    // Closed before the read: the frame must stay readable through the camera's own mapping.
    close(producer);

    std::vector<std::uint8_t> read(kFrameBytes);
    std::uint64_t stamp = 0;
    ASSERT_TRUE(
        ChannelView::Validate(camera.MappedBytes()).ReadLatestFrame(read, kFrameStride, stamp));
    EXPECT_EQ(stamp, 4242u);
    EXPECT_TRUE(read == picture);
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
