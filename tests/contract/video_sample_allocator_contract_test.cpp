// Video sample allocators for system memory: pools of samples with one 2D buffer each of
// the pool's type, a maximum count, and samples that come back into the pool after their
// last release (on some platforms on another thread, a moment later, so every check of a
// return waits for it within a bound).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/waiting_probe.h"

namespace velmora::kest::contract {
namespace {

// NV12 stores one luma byte per pixel, 2,073,600 here, and half as many again for the chroma that
// each block of two by two pixels shares.
constexpr DWORD kNv12FullSize = 1920 * 1080 * 3 / 2;  // 3,110,400 bytes

// Counts the allocator's word that a sample is back.
class ReturnCounter final
    : public ComObject<ReturnCounter, Implements<IMFVideoSampleAllocatorNotify, IID_IUnknown,
                                                 IID_IMFVideoSampleAllocatorNotify>> {
  public:
    HRESULT STDMETHODCALLTYPE NotifyRelease() override {
        calls.fetch_add(1);
        return S_OK;
    }
    // Atomic because the notification can arrive on another thread while the test polls the count.
    std::atomic<unsigned> calls{0};
};

// COM promises the same IUnknown pointer for the same object whichever interface is asked, so two
// of these can be compared to tell whether a sample was reused. The reference is dropped on
// return, so the result keeps nothing alive and a sample can still go back to its pool.
const void* Identity(IUnknown* object) {
    ComPtr<IUnknown> unknown;
    object->QueryInterface(IID_IUnknown, unknown.PutVoid());
    return unknown.Get();  // compared only
}

// Null unless the sample holds exactly one buffer, so a caller that tests the result also checks
// the count. Once a second buffer has been added, this no longer finds the first.
ComPtr<IMFMediaBuffer> OnlyBuffer(IMFSample* sample) {
    DWORD count = 0;
    ComPtr<IMFMediaBuffer> buffer;
    if (SUCCEEDED(sample->GetBufferCount(&count)) && count == 1)
        sample->GetBufferByIndex(0, buffer.Put());
    return buffer;
}

// Gives 0 when there is no single buffer, which matches no picture size used here, so a comparison
// with the expected size fails instead of passing by chance.
DWORD MaxLength(IMFSample* sample) {
    DWORD length = 0;
    if (ComPtr<IMFMediaBuffer> buffer = OnlyBuffer(sample))
        buffer->GetMaxLength(&length);
    return length;
}

TEST(VideoSampleAllocatorContract, AnswersForItsInterfaces) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    CHECK_INTERFACE(allocator.Get(), IID_IUnknown, true);
    CHECK_INTERFACE(allocator.Get(), IID_IMFVideoSampleAllocator, true);
    CHECK_INTERFACE(allocator.Get(), IID_IMFVideoSampleAllocatorEx, true);
    CHECK_INTERFACE(allocator.Get(), IID_IMFVideoSampleAllocatorCallback, true);
#ifndef _WIN32
    // Wine 8's allocator lacks the capture pipeline's interface.
    CHECK_INTERFACE(allocator.Get(), IID_IMFVideoCaptureSampleAllocator, true);
#endif
    // The factory can also be asked for the callback interface directly, without going through the
    // allocator interface first.
    ComPtr<IMFVideoSampleAllocatorCallback> callback;
    EXPECT_HR(
        MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorCallback, callback.PutVoid()),
        S_OK);
    EXPECT_TRUE(callback);
}

// One picture format and the memory it must take. The pitch is the bytes in one row and the length
// is the whole picture without padding: YUY2 at 1920 by 1080 has two bytes per pixel, so 3840 per
// row and 4,147,200 in all.
struct Layout {
    const char* name;
    GUID subtype;
    UINT32 width;
    UINT32 height;
    LONG pitch;
    DWORD length;
};

class VideoSampleAllocatorLayout : public ::testing::TestWithParam<Layout> {};

// Each sample holds one 2D buffer of the type, laid out as MFCreate2DMediaBuffer lays it,
// and carries nothing yet.
TEST_P(VideoSampleAllocatorLayout, SamplesHoldOnePictureOfTheType) {
    const Layout& layout = GetParam();
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFMediaType> type = NewPictureType(layout.subtype, layout.width, layout.height);
    ASSERT_TRUE(type);
    // A pool of one is enough, as only the shape of a fresh sample matters here.
    ASSERT_HR(allocator->InitializeSampleAllocator(1, type.Get()), S_OK);
    ComPtr<IMFSample> sample;
    ASSERT_HR(allocator->AllocateSample(sample.Put()), S_OK);
    ComPtr<IMFMediaBuffer> buffer = OnlyBuffer(sample.Get());
    ASSERT_TRUE(buffer);
    LONGLONG time = 0;
    EXPECT_HR(sample->GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
    // Starts at a value other than the expected 0, so that the check passes only if the call wrote
    // its result. The current length below does the same.
    UINT32 attributes = 99;
    EXPECT_HR(sample->GetCount(&attributes), S_OK);
    EXPECT_EQ(attributes, 0u);

    DWORD current = 99;
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 0u);
    DWORD max = 0;
    EXPECT_HR(buffer->GetMaxLength(&max), S_OK);
    EXPECT_EQ(max, layout.length);
    ComPtr<IMF2DBuffer2> planes;
    ASSERT_HR(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()), S_OK);
    // The contiguous length must equal the maximum length, which means the buffer has no spare
    // bytes between or after its rows. For NV12 at 1280 by 720 both are 1,382,400.
    DWORD contiguous = 0;
    EXPECT_HR(planes->GetContiguousLength(&contiguous), S_OK);
    EXPECT_EQ(contiguous, layout.length);
    BYTE* scanline0 = nullptr;
    LONG pitch = 0;
    BYTE* start = nullptr;
    DWORD stored = 0;
    ASSERT_HR(planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch, &start, &stored),
              S_OK);
    EXPECT_EQ(pitch, layout.pitch);
    // The first row lies at the start of the memory, so pictures are stored top down, RGB32 ones
    // included. A bottom-up picture would have its first row at the far end and a negative pitch.
    EXPECT_EQ(scanline0, start);
    EXPECT_EQ(stored, layout.length);
    std::memset(start, 0x5A, stored);  // all of it is the sample's to write
    EXPECT_HR(planes->Unlock2D(), S_OK);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(CameraModes, VideoSampleAllocatorLayout, ::testing::Values(
    Layout{"Nv12_1080p", MFVideoFormat_NV12, 1920, 1080, 1920, kNv12FullSize},
    Layout{"Nv12_720p", MFVideoFormat_NV12, 1280, 720, 1280, 1280 * 720 * 3 / 2},
    Layout{"Nv12_360p", MFVideoFormat_NV12, 640, 360, 640, 640 * 360 * 3 / 2},
    Layout{"Yuy2_1080p", MFVideoFormat_YUY2, 1920, 1080, 3840, 1920 * 1080 * 2},
    Layout{"Yuy2_720p", MFVideoFormat_YUY2, 1280, 720, 2560, 1280 * 720 * 2},
    Layout{"Yuy2_360p", MFVideoFormat_YUY2, 640, 360, 1280, 640 * 360 * 2},
    Layout{"Rgb32_1080p", MFVideoFormat_RGB32, 1920, 1080, 7680, 1920 * 1080 * 4},
    Layout{"Rgb32_720p", MFVideoFormat_RGB32, 1280, 720, 5120, 1280 * 720 * 4},
    Layout{"Rgb32_360p", MFVideoFormat_RGB32, 640, 360, 2560, 640 * 360 * 4}),
    [](const ::testing::TestParamInfo<Layout>& info) { return info.param.name; });
// clang-format on

// How many samples a pool starts with and how many it hands out at most.
struct PoolSize {
    const char* call;
    DWORD initial;
    DWORD maximum;  // for InitializeSampleAllocatorEx only
    // Chooses the call: true for InitializeSampleAllocatorEx, false for InitializeSampleAllocator.
    bool ex;
    HRESULT result;
    // The free count straight after initialization, before anything is handed out. It can be lower
    // than handedOut, because a pool may grow up to its maximum.
    LONG freeAfter;
    // How many allocations must succeed in a row before the next one is refused.
    unsigned handedOut;
};

// Runs each row of the table against the pool it describes. With (1, 3) one sample is free at
// first, yet three can be taken before the pool is empty. With (0, 0) both numbers act as one, and
// (3, 2) is refused because it starts above its own maximum.
TEST(VideoSampleAllocatorContract, PoolsStartWithTheirSamplesAndStopAtTheMaximum) {
    // clang-format off
    const PoolSize cases[] = {
        {"InitializeSampleAllocator(2)", 2, 0, false, S_OK, 2, 2},
        {"InitializeSampleAllocator(0)", 0, 0, false, E_INVALIDARG, 0, 0},
        {"InitializeSampleAllocatorEx(1, 3)", 1, 3, true, S_OK, 1, 3},
        {"InitializeSampleAllocatorEx(0, 2)", 0, 2, true, S_OK, 1, 2},
        {"InitializeSampleAllocatorEx(0, 0)", 0, 0, true, S_OK, 1, 1},
        {"InitializeSampleAllocatorEx(3, 2)", 3, 2, true, E_INVALIDARG, 0, 0},
    };
    // clang-format on
    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_NV12, 640, 360);
    ASSERT_TRUE(type);
    for (const PoolSize& c : cases) {
        SCOPED_TRACE(c.call);
        // A new allocator for each case, so that a refused initialization cannot be answered from
        // the pool of the case before.
        ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
        ASSERT_TRUE(allocator);
        EXPECT_HR(
            c.ex ? allocator->InitializeSampleAllocatorEx(c.initial, c.maximum, nullptr, type.Get())
                 : allocator->InitializeSampleAllocator(c.initial, type.Get()),
            c.result);
        EXPECT_EQ(FreeSampleCount(allocator.Get()), c.freeAfter);
        // Keeps every sample referenced until the end of the case; one let go early would return
        // to the pool and the allocation beyond the maximum could succeed. Three slots cover the
        // largest handedOut in the table.
        ComPtr<IMFSample> held[3];
        for (unsigned i = 0; i < c.handedOut; ++i)
            EXPECT_HR(allocator->AllocateSample(held[i].Put()), S_OK) << "sample " << i;
        ComPtr<IMFSample> beyond;
        // The error tells an exhausted pool from one that was never set up, as after a refused
        // initialization.
        EXPECT_HR(allocator->AllocateSample(beyond.Put()),
                  SUCCEEDED(c.result) ? MF_E_SAMPLEALLOCATOR_EMPTY : MF_E_NOT_INITIALIZED);
        EXPECT_FALSE(beyond);
        EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
    }
}

TEST(VideoSampleAllocatorContract, AllocatesOnlyWhileInitialized) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFSample> sample;
    EXPECT_HR(allocator->AllocateSample(sample.Put()), MF_E_NOT_INITIALIZED);
    EXPECT_FALSE(sample);
    // Zero rather than -1: the count can be read before there is a pool.
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);

    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_NV12, 640, 360);
    ASSERT_HR(allocator->InitializeSampleAllocator(2, type.Get()), S_OK);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 2);
    EXPECT_HR(allocator->UninitializeSampleAllocator(), S_OK);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
    // Two samples were free a moment ago, so this shows that uninitializing drops them rather than
    // only hiding the count.
    EXPECT_HR(allocator->AllocateSample(sample.Put()), MF_E_NOT_INITIALIZED);
    EXPECT_HR(allocator->UninitializeSampleAllocator(), S_OK);  // again: nothing to do

    // A type it cannot lay out leaves the pool it has.
    ASSERT_HR(allocator->InitializeSampleAllocator(2, type.Get()), S_OK);
    // Has a major type and a subtype but no frame size, which is the attribute the allocator fails
    // to find.
    ComPtr<IMFMediaType> sizeless = NewVideoType(MFVideoFormat_NV12);
    EXPECT_HR(allocator->InitializeSampleAllocator(2, sizeless.Get()), MF_E_ATTRIBUTENOTFOUND);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 2);
    EXPECT_HR(allocator->AllocateSample(sample.Put()), S_OK);
    // 345,600 bytes, the size of the first type's picture, so the sample comes from the pool that
    // was there before the refused call.
    EXPECT_EQ(MaxLength(sample.Get()), 640u * 360 * 3 / 2);
}

TEST(VideoSampleAllocatorContract, ASampleComesBackAfterItsLastRelease) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_NV12, 1920, 1080);
    // With a single sample in the pool, the next successful allocation can only be the same object
    // or a wrongly created one, which the identity check tells apart.
    ASSERT_HR(allocator->InitializeSampleAllocator(1, type.Get()), S_OK);
    ComPtr<IMFSample> sample;
    ASSERT_HR(allocator->AllocateSample(sample.Put()), S_OK);
    const void* identity = Identity(sample.Get());
    ComPtr<IMFSample> consumer = sample;  // a second holder
    sample = nullptr;
    ComPtr<IMFSample> other;
    // One of two references is gone, and that must not count as a return while the consumer still
    // holds the sample.
    EXPECT_HR(allocator->AllocateSample(other.Put()), MF_E_SAMPLEALLOCATOR_EMPTY);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);

    consumer = nullptr;
    // Waits before allocating again, since the sample may still be on its way back and the pool
    // would then report itself empty.
    ASSERT_TRUE(FreeSampleCountReaches(allocator.Get(), 1));
    ASSERT_HR(allocator->AllocateSample(other.Put()), S_OK);
    EXPECT_EQ(Identity(other.Get()), identity);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
}

// The pool hands a sample out again as it came back: whoever fills it sets what it carries.
TEST(VideoSampleAllocatorContract, AReusedSampleKeepsWhatItCarried) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_YUY2, 640, 360);
    ASSERT_HR(allocator->InitializeSampleAllocator(1, type.Get()), S_OK);
    ComPtr<IMFSample> sample;
    ASSERT_HR(allocator->AllocateSample(sample.Put()), S_OK);
    const void* identity = Identity(sample.Get());
    // Every value set from here on differs from what a fresh sample carries, so finding it again
    // after reuse proves that the pool did not reset it.
    ASSERT_HR(sample->SetSampleTime(1234), S_OK);
    ASSERT_HR(sample->SetSampleDuration(333333), S_OK);
    ASSERT_HR(sample->SetSampleFlags(1), S_OK);
    ASSERT_HR(sample->SetUINT32(MF_MT_FRAME_RATE, 7), S_OK);
    // Must come before AddBuffer below, as OnlyBuffer gives null once the sample has two buffers.
    ASSERT_HR(OnlyBuffer(sample.Get())->SetCurrentLength(100), S_OK);
    ASSERT_HR(sample->AddBuffer(NewBuffer(8, "payload!").Get()), S_OK);
    sample = nullptr;
    ASSERT_TRUE(FreeSampleCountReaches(allocator.Get(), 1));

    ASSERT_HR(allocator->AllocateSample(sample.Put()), S_OK);
    // Stops the test if another object came back, because the checks that follow would then say
    // nothing about reuse.
    ASSERT_EQ(Identity(sample.Get()), identity);
    LONGLONG value = 0;
    EXPECT_HR(sample->GetSampleTime(&value), S_OK);
    EXPECT_EQ(value, 1234);
    EXPECT_HR(sample->GetSampleDuration(&value), S_OK);
    EXPECT_EQ(value, 333333);
    DWORD flags = 0;
    EXPECT_HR(sample->GetSampleFlags(&flags), S_OK);
    EXPECT_EQ(flags, 1u);
    UINT32 rate = 0;
    EXPECT_HR(sample->GetUINT32(MF_MT_FRAME_RATE, &rate), S_OK);
    EXPECT_EQ(rate, 7u);
    DWORD buffers = 0;
    EXPECT_HR(sample->GetBufferCount(&buffers), S_OK);
    EXPECT_EQ(buffers, 2u);
    // Fetched by index, since the added buffer is still there and OnlyBuffer would refuse a sample
    // with two.
    ComPtr<IMFMediaBuffer> picture;
    ASSERT_HR(sample->GetBufferByIndex(0, picture.Put()), S_OK);
    DWORD current = 0;
    EXPECT_HR(picture->GetCurrentLength(&current), S_OK);
    EXPECT_EQ(current, 100u);
}

TEST(VideoSampleAllocatorContract, TheCallbackHearsOfEachReturn) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFVideoSampleAllocatorCallback> callback;
    ASSERT_HR(allocator->QueryInterface(IID_IMFVideoSampleAllocatorCallback, callback.PutVoid()),
              S_OK);
    EXPECT_HR(callback->GetFreeSampleCount(nullptr), E_POINTER);
    auto counter = ComPtr<ReturnCounter>::Adopt(new ReturnCounter);
    // Set before the pool exists, so the test also shows that the callback stays in place through
    // initialization.
    ASSERT_HR(callback->SetCallback(counter.Get()), S_OK);
    EXPECT_REF(counter.Get(), 2);  // the allocator holds it

    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_RGB32, 1280, 720);
    ASSERT_HR(allocator->InitializeSampleAllocator(2, type.Get()), S_OK);
    ComPtr<IMFSample> first;
    ComPtr<IMFSample> second;
    ASSERT_HR(allocator->AllocateSample(first.Put()), S_OK);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 1);
    ASSERT_HR(allocator->AllocateSample(second.Put()), S_OK);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
    EXPECT_EQ(counter->calls.load(), 0u);  // handing out is not a return

    first = nullptr;
    // Accepts more than one call, as the exact number is checked only where it holds. The free
    // count is waited for separately, so no order between the notification and the count is
    // assumed.
    ASSERT_TRUE(testing::WaitUntil([&] { return counter->calls.load() >= 1; }));
    EXPECT_TRUE(FreeSampleCountReaches(allocator.Get(), 1));
#ifndef _WIN32
    // Wine 8 tells its callback more than once of one return.
    EXPECT_EQ(counter->calls.load(), 1u);
#endif

    // Null removes the callback, and the reference count back at 1 shows that the allocator has
    // let go of it.
    ASSERT_HR(callback->SetCallback(nullptr), S_OK);
    EXPECT_REF(counter.Get(), 1);
    // A return still reaches the pool when nobody listens, bringing the free count to 2.
    second = nullptr;
    EXPECT_TRUE(FreeSampleCountReaches(allocator.Get(), 2));
}

// Samples handed out before a new type stay valid and go when let go; the new pool holds
// only samples of the new type.
TEST(VideoSampleAllocatorContract, ANewTypeMakesANewPool) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFMediaType> first = NewPictureType(MFVideoFormat_NV12, 1920, 1080);
    ComPtr<IMFMediaType> second = NewPictureType(MFVideoFormat_RGB32, 1280, 720);
    ASSERT_HR(allocator->InitializeSampleAllocator(2, first.Get()), S_OK);
    ComPtr<IMFSample> old;
    ASSERT_HR(allocator->AllocateSample(old.Put()), S_OK);

    ASSERT_HR(allocator->InitializeSampleAllocator(2, second.Get()), S_OK);
    // Both new samples are free although one old sample is still out, so the old one takes no
    // place in the new pool.
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 2);
    EXPECT_EQ(MaxLength(old.Get()), kNv12FullSize);
    BYTE* data = nullptr;
    DWORD max = 0;
    ComPtr<IMFMediaBuffer> oldBuffer = OnlyBuffer(old.Get());
    ASSERT_HR(oldBuffer->Lock(&data, &max, nullptr), S_OK);
    std::memset(data, 0x11, max);  // still all the holder's
    EXPECT_HR(oldBuffer->Unlock(), S_OK);
    // Dropped so that the sample's own reference is the last one on the old buffer when the sample
    // goes.
    oldBuffer = nullptr;

    ComPtr<IMFSample> a;
    ComPtr<IMFSample> b;
    ASSERT_HR(allocator->AllocateSample(a.Put()), S_OK);
    // Takes the second of two, leaving none free, so that any sample returning afterwards shows in
    // the count.
    ASSERT_HR(allocator->AllocateSample(b.Put()), S_OK);
    EXPECT_EQ(MaxLength(a.Get()), 1280u * 720 * 4);
    EXPECT_EQ(MaxLength(b.Get()), 1280u * 720 * 4);
    const void* aIdentity = Identity(a.Get());
    old = nullptr;  // gone, not back in the new pool
    a = nullptr;
    // Two samples were released but only one belongs to this pool. The allocations below confirm
    // it: the first yields the object that a held, and the next finds the pool empty.
    ASSERT_TRUE(FreeSampleCountReaches(allocator.Get(), 1));
    ComPtr<IMFSample> again;
    ASSERT_HR(allocator->AllocateSample(again.Put()), S_OK);
    EXPECT_EQ(Identity(again.Get()), aIdentity);
    EXPECT_HR(allocator->AllocateSample(a.Put()), MF_E_SAMPLEALLOCATOR_EMPTY);
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
}

// Follows two samples from one pool: the first is let go after the pool is uninitialized, the
// second after the allocator itself has been released. Both must stay writable until then, and
// neither may come back.
TEST(VideoSampleAllocatorContract, SamplesOutliveTheirPoolAndTheirAllocator) {
    ComPtr<IMFVideoSampleAllocatorEx> allocator = NewSampleAllocator();
    ASSERT_TRUE(allocator);
    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_NV12, 1280, 720);
    ASSERT_HR(allocator->InitializeSampleAllocator(2, type.Get()), S_OK);
    ComPtr<IMFSample> afterUninitialize;
    ComPtr<IMFSample> afterRelease;
    ASSERT_HR(allocator->AllocateSample(afterUninitialize.Put()), S_OK);
    ASSERT_HR(allocator->AllocateSample(afterRelease.Put()), S_OK);

    ASSERT_HR(allocator->UninitializeSampleAllocator(), S_OK);
    // The list borrows plain pointers from the two ComPtrs and adds no references, so the releases
    // further down are still the last ones.
    for (IMFSample* sample : {afterUninitialize.Get(), afterRelease.Get()}) {
        ComPtr<IMFMediaBuffer> buffer = OnlyBuffer(sample);
        ASSERT_TRUE(buffer);
        BYTE* data = nullptr;
        DWORD max = 0;
        ASSERT_HR(buffer->Lock(&data, &max, nullptr), S_OK);
        EXPECT_EQ(max, 1280u * 720 * 3 / 2);
        std::memset(data, 0x22, max);
        EXPECT_HR(buffer->Unlock(), S_OK);
    }
    afterUninitialize = nullptr;
    // No wait is needed: the pool is gone, and the count has to be 0 whether or not the release
    // has finished.
    EXPECT_EQ(FreeSampleCount(allocator.Get()), 0);
    EXPECT_HR(allocator->AllocateSample(afterUninitialize.Put()), MF_E_NOT_INITIALIZED);

    allocator = nullptr;
    EXPECT_HR(afterRelease->SetSampleTime(5), S_OK);
    // This extra reference to the buffer is how the end of the sample is seen. While the sample
    // lives the buffer has two holders, and the count falls to 1 once the sample has let go.
    ComPtr<IMFMediaBuffer> buffer = OnlyBuffer(afterRelease.Get());
    ASSERT_TRUE(buffer);
    EXPECT_HR(buffer->SetCurrentLength(1280 * 720 * 3 / 2), S_OK);
    afterRelease = nullptr;  // its way home leads nowhere now
    // The sample goes, and lets go of its buffer with it.
    EXPECT_TRUE(testing::WaitUntil([&] { return testing::ReferenceCount(buffer.Get()) == 1; }));
}

#ifndef _WIN32
// Wine 8's allocator lacks the capture pipeline's interface.
TEST(VideoSampleAllocatorContract, TheCaptureAllocatorMakesPicturesOfTheType) {
    ComPtr<IMFVideoCaptureSampleAllocator> capture;
    ASSERT_HR(MFCreateVideoSampleAllocatorEx(IID_IMFVideoCaptureSampleAllocator, capture.PutVoid()),
              S_OK);
    ComPtr<IMFMediaType> type = NewPictureType(MFVideoFormat_NV12, 1920, 1080);
    // Asks for three samples whose size is given outright and equals what the type needs. All
    // three can be taken and a fourth is refused.
    ASSERT_HR(
        capture->InitializeCaptureSampleAllocator(kNv12FullSize, 0, 0, 3, nullptr, type.Get()),
        S_OK);
    ComPtr<IMFSample> held[3];
    for (ComPtr<IMFSample>& sample : held) {
        ASSERT_HR(capture->AllocateSample(sample.Put()), S_OK);
        EXPECT_EQ(MaxLength(sample.Get()), kNv12FullSize);
    }
    ComPtr<IMFSample> beyond;
    EXPECT_HR(capture->AllocateSample(beyond.Put()), MF_E_SAMPLEALLOCATOR_EMPTY);

    // Only what a picture of the type meets, and nothing beside it.
    EXPECT_HR(
        capture->InitializeCaptureSampleAllocator(kNv12FullSize + 1, 0, 0, 1, nullptr, type.Get()),
        E_INVALIDARG);
    // Asks for 64 bytes of metadata beside the picture, which is refused.
    EXPECT_HR(capture->InitializeCaptureSampleAllocator(0, 64, 0, 1, nullptr, type.Get()),
              E_INVALIDARG);
    // An alignment of 3 is refused, whereas 16, a power of two, is accepted below. The sample size
    // of 0 there leaves the size to the type.
    EXPECT_HR(capture->InitializeCaptureSampleAllocator(0, 0, 3, 1, nullptr, type.Get()),
              E_INVALIDARG);
    EXPECT_HR(capture->InitializeCaptureSampleAllocator(0, 0, 16, 1, nullptr, type.Get()), S_OK);
    // Succeeds while the three earlier samples are still held, so they do not count against the
    // new pool of one.
    EXPECT_HR(capture->AllocateSample(beyond.Put()), S_OK);
}
#endif

}  // namespace
}  // namespace velmora::kest::contract
