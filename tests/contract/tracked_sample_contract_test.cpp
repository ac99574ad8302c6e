// Tracked samples: a sample made by MFCreateTrackedSample tells the allocator set on it,
// through its callback and on another thread, when its last consumer has let it go; the
// result it hands over carries the sample and the state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// Records every Invoke: how often, whether the test had already let the sample go, and
// what the result carried.
class AllocatorProbe final : public IMFAsyncCallback {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAsyncCallback)) {
            *ppv = static_cast<IMFAsyncCallback*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refCount; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --refCount;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        ComPtr<IUnknown> object;
        ComPtr<IUnknown> identity;
        ComPtr<IUnknown> state;
        result->GetObject(object.Put());
        if (object)
            object->QueryInterface(IID_IUnknown, identity.PutVoid());
        result->GetState(state.Put());
        ComPtr<IMFSample> sample;
        DWORD buffers = 0;
        if (object && SUCCEEDED(object->QueryInterface(IID_IMFSample, sample.PutVoid())))
            sample->GetBufferCount(&buffers);
        std::lock_guard lock(mutex);
        ++invocations;
        afterRelease = letGo.load();
        objectIdentity = identity.Get();
        stateIdentity = state.Get();
        buffersSeen = buffers;
        invoked.notify_all();
        return S_OK;
    }

    // True once Invoke has run, within a bound far beyond any callback thread's delay.
    bool WaitForInvoke() {
        std::unique_lock lock(mutex);
        return invoked.wait_for(lock, std::chrono::seconds(10), [&] { return invocations > 0; });
    }

    std::atomic<ULONG> refCount{1};
    std::atomic<bool> letGo{false};
    std::mutex mutex;
    std::condition_variable invoked;
    unsigned invocations = 0;
    bool afterRelease = false;
    // Compared only, never used: the objects are gone by then.
    const void* objectIdentity = nullptr;
    const void* stateIdentity = nullptr;
    DWORD buffersSeen = 0;
};

ComPtr<IMFSample> NewTrackedSample() {
    ComPtr<IMFTrackedSample> tracked;
    ComPtr<IMFSample> sample;
    if (SUCCEEDED(MFCreateTrackedSample(tracked.Put())))
        tracked->QueryInterface(IID_IMFSample, sample.PutVoid());
    return sample;
}

TEST(TrackedSampleContract, IsASampleThatOnlyTheTrackedKindAnswersFor) {
    ComPtr<IMFSample> tracked = NewTrackedSample();
    ASSERT_TRUE(tracked);
    CHECK_INTERFACE(tracked.Get(), IID_IMFTrackedSample, true);
    CHECK_INTERFACE(tracked.Get(), IID_IMFAttributes, true);
    ComPtr<IMFSample> plain;
    ASSERT_HR(MFCreateSample(plain.Put()), S_OK);
    CHECK_INTERFACE(plain.Get(), IID_IMFTrackedSample, false);
    EXPECT_HR(MFCreateTrackedSample(nullptr), E_POINTER);
}

TEST(TrackedSampleContract, TheAllocatorHearsOnceAfterTheLastRelease) {
    auto probe = ComPtr<AllocatorProbe>::Adopt(new AllocatorProbe);
    ComPtr<IUnknown> state = PlainObject::Create();
    ComPtr<IMFSample> sample = NewTrackedSample();
    ASSERT_TRUE(sample);
    ASSERT_HR(sample->AddBuffer(NewBuffer(8, "payload!").Get()), S_OK);
    ComPtr<IMFTrackedSample> tracked;
    ASSERT_HR(sample->QueryInterface(IID_IMFTrackedSample, tracked.PutVoid()), S_OK);
    ASSERT_HR(tracked->SetAllocator(probe.Get(), state.Get()), S_OK);
    // Armed once per release.
    EXPECT_HR(tracked->SetAllocator(probe.Get(), nullptr), MF_E_NOTACCEPTING);

    ComPtr<IUnknown> unknown;
    ASSERT_HR(sample->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    const void* identity = unknown.Get();
    unknown = nullptr;
    ComPtr<IMFSample> second = sample;  // a second consumer
    tracked = nullptr;
    sample = nullptr;
    {
        std::lock_guard lock(probe->mutex);
        EXPECT_EQ(probe->invocations, 0u);  // released only on the last consumer's Release
    }
    probe->letGo = true;
    second = nullptr;
    ASSERT_TRUE(probe->WaitForInvoke());
    std::lock_guard lock(probe->mutex);
    EXPECT_EQ(probe->invocations, 1u);
    EXPECT_TRUE(probe->afterRelease);
    EXPECT_EQ(probe->objectIdentity, identity);
    EXPECT_EQ(probe->stateIdentity, static_cast<const void*>(state.Get()));
    EXPECT_EQ(probe->buffersSeen, 1u);  // the buffer is still the sample's when it is handed back
}

#ifndef _WIN32
// Wine 8 takes a null allocator and calls it at the release.
TEST(TrackedSampleContract, ANullAllocatorIsRefused) {
    ComPtr<IMFSample> sample = NewTrackedSample();
    ASSERT_TRUE(sample);
    ComPtr<IMFTrackedSample> tracked;
    ASSERT_HR(sample->QueryInterface(IID_IMFTrackedSample, tracked.PutVoid()), S_OK);
    EXPECT_HR(tracked->SetAllocator(nullptr, nullptr), E_INVALIDARG);
}
#endif

}  // namespace
}  // namespace velmora::kest::contract
