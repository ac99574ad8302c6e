// The stream's own media buffer and its pool. The buffer answers every call as the
// platform's memory buffer of the same length does (the project's layer on portable, Wine's
// mfplat under Wine); the pool hands out each buffer to one holder at a time, keeps four
// that come back and frees the rest, lives on while any buffer is out, and counts every
// buffer among the library's live objects.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "com/module_lifetime.h"
#include "pipeline/sample_buffer_pool.h"
#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::camera {
namespace {

ComPtr<SampleBufferPool> NewPool() {
    return ComPtr<SampleBufferPool>::Adopt(SampleBufferPool::Create());
}

// One call's outcome: its result and what it wrote.
struct Answer {
    std::string call;
    HRESULT hr;
    std::vector<std::uint64_t> values;

    bool operator==(const Answer& other) const {
        return call == other.call && hr == other.hr && values == other.values;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    out << answer.call << " -> " << velmora::kest::testing::HresultText(answer.hr);
    for (std::uint64_t value : answer.values)
        out << " " << value;
    return out;
}

// The same script of calls on any memory buffer of `length` bytes.
std::vector<Answer> Script(IMFMediaBuffer* buffer, DWORD length) {
    std::vector<Answer> answers;
    const auto note = [&](const char* call, HRESULT hr, std::vector<std::uint64_t> values = {}) {
        answers.push_back({call, hr, std::move(values)});
    };
    DWORD max = 99;
    DWORD current = 99;
    note("GetMaxLength", buffer->GetMaxLength(&max), {max});
    note("GetCurrentLength", buffer->GetCurrentLength(&current), {current});
    for (const DWORD requested : {length + 1, DWORD{0xFFFFFFFF}, length, length / 2}) {
        note("SetCurrentLength", buffer->SetCurrentLength(requested), {requested});
        current = 99;
        note("GetCurrentLength", buffer->GetCurrentLength(&current), {current});
    }

    BYTE* first = nullptr;
    max = 99;
    current = 99;
    HRESULT hr = buffer->Lock(&first, &max, &current);
    note("Lock", hr, {max, current, first != nullptr});
    if (SUCCEEDED(hr)) {
        for (DWORD i = 0; i < length; ++i)
            first[i] = static_cast<BYTE>(i * 7 + 1);
        // Locks nest, reach the same memory, and leave the lengths alone.
        BYTE* nested = nullptr;
        note("nested Lock", buffer->Lock(&nested, nullptr, nullptr), {nested == first});
        note("SetCurrentLength while locked", buffer->SetCurrentLength(length));
        note("Unlock", buffer->Unlock());
        note("Unlock", buffer->Unlock());
    }
    note("Unlock without a lock", buffer->Unlock());
    BYTE* again = nullptr;
    current = 99;
    hr = buffer->Lock(&again, nullptr, &current);
    bool kept = SUCCEEDED(hr) && again == first;
    for (DWORD i = 0; kept && i < length; ++i)
        kept = again[i] == static_cast<BYTE>(i * 7 + 1);
    note("Lock again", hr, {current, kept});
    if (SUCCEEDED(hr))
        buffer->Unlock();

    for (const IID* iid :
         {&IID_IUnknown, &IID_IMFMediaBuffer, &IID_IMFAttributes, &IID_IMFSample}) {
        void* out = &out;
        hr = buffer->QueryInterface(*iid, &out);
        note("QueryInterface", hr, {out == static_cast<void*>(buffer) || out == nullptr});
        if (SUCCEEDED(hr))
            static_cast<IUnknown*>(out)->Release();
    }
    note("AddRef", S_OK, {buffer->AddRef()});
    note("Release", S_OK, {buffer->Release()});
    return answers;
}

TEST(SampleBufferContract, AnswersAsThePlatformsMemoryBufferDoes) {
    ComPtr<SampleBufferPool> pool = NewPool();
    ASSERT_TRUE(pool);
    for (const DWORD length : {DWORD{0}, DWORD{16}, DWORD{3110400}, DWORD{8294400}}) {
        SCOPED_TRACE(::testing::Message() << length << " bytes");
        ComPtr<IMFMediaBuffer> platform;
        ASSERT_HR(MFCreateMemoryBuffer(length, platform.Put()), S_OK);
        ComPtr<SampleBuffer> own = pool->Take(length);
        ASSERT_TRUE(own);
        const std::vector<Answer> expected = Script(platform.Get(), length);
        const std::vector<Answer> actual = Script(own.Get(), length);
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i], expected[i]) << "call " << i;
        EXPECT_REF(own.Get(), 1);
    }
}

TEST(SampleBufferContract, NullOutArgumentsAreRefused) {
    ComPtr<SampleBufferPool> pool = NewPool();
    ComPtr<SampleBuffer> own = pool->Take(16);
    ASSERT_TRUE(own);
    DWORD length = 0;
    EXPECT_HR(own->Lock(nullptr, &length, &length), E_POINTER);
    EXPECT_HR(own->GetCurrentLength(nullptr), E_POINTER);
    EXPECT_HR(own->GetMaxLength(nullptr), E_POINTER);
    EXPECT_HR(own->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    ComPtr<IMFMediaBuffer> platform;
    ASSERT_HR(MFCreateMemoryBuffer(16, platform.Put()), S_OK);
#ifdef _WIN32
    // Wine's memory buffer answers E_INVALIDARG for a null out argument (and its
    // QueryInterface writes through a null one); the library's objects answer E_POINTER for
    // every null out argument, as the platform's own COM rule has it.
    const HRESULT platformNull = E_INVALIDARG;
#else
    const HRESULT platformNull = E_POINTER;
    EXPECT_HR(platform->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
#endif
    EXPECT_HR(platform->Lock(nullptr, &length, &length), platformNull);
    EXPECT_HR(platform->GetCurrentLength(nullptr), platformNull);
    EXPECT_HR(platform->GetMaxLength(nullptr), platformNull);
}

TEST(SampleBufferPool, AGivenBackBufferIsTakenAgainEmptied) {
    ComPtr<SampleBufferPool> pool = NewPool();
    ComPtr<SampleBuffer> buffer = pool->Take(64);
    ASSERT_TRUE(buffer);
    SampleBuffer* first = buffer.Get();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->Bytes().data()) % 16, 0u);
    ASSERT_HR(buffer->SetCurrentLength(40), S_OK);
    buffer->AddRef();
    EXPECT_EQ(buffer->Release(), 1u);
    buffer = nullptr;
    buffer = pool->Take(64);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer.Get(), first);
    EXPECT_REF(buffer.Get(), 1);
    DWORD current = 99;
    DWORD max = 0;
    EXPECT_HR(buffer->GetCurrentLength(&current), S_OK);
    EXPECT_HR(buffer->GetMaxLength(&max), S_OK);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(max, 64u);
}

// Every buffer counts among the library's live objects, so the count shows which buffers
// the pool kept: taking a kept one makes no new object.
TEST(SampleBufferPool, KeepsFourAndFreesTheRest) {
    const std::int32_t before = ModuleObjectCount.load();
    const auto kept = static_cast<std::int32_t>(SampleBufferPool::kKept);
    {
        ComPtr<SampleBufferPool> pool = NewPool();
        std::vector<ComPtr<SampleBuffer>> out;
        for (int i = 0; i < 6; ++i) {
            out.push_back(pool->Take(128));
            ASSERT_TRUE(out.back());
        }
        EXPECT_EQ(ModuleObjectCount.load(), before + 6);
        out.clear();
        EXPECT_EQ(ModuleObjectCount.load(), before + kept);
        for (int i = 0; i < kept; ++i) {
            out.push_back(pool->Take(128));
            ASSERT_TRUE(out.back());
        }
        EXPECT_EQ(ModuleObjectCount.load(), before + kept) << "the kept buffers were not taken";
        out.push_back(pool->Take(128));
        ASSERT_TRUE(out.back());
        EXPECT_EQ(ModuleObjectCount.load(), before + kept + 1);
        out.clear();
        EXPECT_EQ(ModuleObjectCount.load(), before + kept);
    }
    EXPECT_EQ(ModuleObjectCount.load(), before);
}

TEST(SampleBufferPool, AnotherLengthFreesTheKeptBuffers) {
    const std::int32_t before = ModuleObjectCount.load();
    ComPtr<SampleBufferPool> pool = NewPool();
    ComPtr<SampleBuffer> small = pool->Take(100);
    ComPtr<SampleBuffer> other = pool->Take(100);
    small = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before + 2);
    ComPtr<SampleBuffer> large = pool->Take(200);
    ASSERT_TRUE(large);
    EXPECT_EQ(ModuleObjectCount.load(), before + 2);
    DWORD max = 0;
    EXPECT_HR(large->GetMaxLength(&max), S_OK);
    EXPECT_EQ(max, 200u);
    // A buffer of the old length that comes back is not kept.
    other = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before + 1);
}

// The consumer may hold a buffer longer than the stream lives: it keeps working, and keeps
// the library loaded, until its last reference goes.
TEST(SampleBufferPool, ABufferOutlivesThePoolsOtherOwners) {
    const std::int32_t before = ModuleObjectCount.load();
    ASSERT_HR(DllCanUnloadNow(), before == 0 ? S_OK : S_FALSE);
    ComPtr<IMFMediaBuffer> held;
    {
        ComPtr<SampleBufferPool> pool = NewPool();
        ComPtr<SampleBuffer> buffer = pool->Take(32);
        ASSERT_TRUE(buffer);
        std::memset(buffer->Bytes().data(), 0x3C, 32);
        ASSERT_HR(buffer->SetCurrentLength(32), S_OK);
        held = std::move(buffer);
    }
    EXPECT_EQ(ModuleObjectCount.load(), before + 1);
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    BYTE* data = nullptr;
    DWORD current = 0;
    ASSERT_HR(held->Lock(&data, nullptr, &current), S_OK);
    EXPECT_EQ(current, 32u);
    for (DWORD i = 0; i < 32; ++i)
        ASSERT_EQ(data[i], 0x3C);
    std::memset(data, 0x11, 32);
    EXPECT_HR(held->Unlock(), S_OK);
    EXPECT_HR(held->SetCurrentLength(8), S_OK);
    held = nullptr;
    EXPECT_EQ(ModuleObjectCount.load(), before);
    if (before == 0) {
        EXPECT_HR(DllCanUnloadNow(), S_OK);
    }
}

// The stream takes buffers while consumer threads give theirs back: each buffer is with one
// holder at a time, which finds its own bytes in it.
TEST(SampleBufferPool, BuffersGoToOneHolderAtATimeWhileOthersComeBack) {
    constexpr int kConsumers = 4;
    constexpr int kBuffers = 3000;
    constexpr DWORD kLength = 4096;
    ComPtr<SampleBufferPool> pool = NewPool();
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::pair<int, ComPtr<SampleBuffer>>> handed;
    bool done = false;
    std::atomic<int> wrong{0};
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&] {
            for (;;) {
                std::pair<int, ComPtr<SampleBuffer>> item;
                {
                    std::unique_lock lock(mutex);
                    ready.wait(lock, [&] { return done || !handed.empty(); });
                    if (handed.empty())
                        return;
                    item = std::move(handed.front());
                    handed.pop_front();
                }
                BYTE* data = nullptr;
                if (FAILED(item.second->Lock(&data, nullptr, nullptr))) {
                    ++wrong;
                    continue;
                }
                const auto mark = static_cast<BYTE>(item.first);
                for (DWORD i = 0; i < kLength; i += 64)
                    wrong += data[i] != mark;
                // A consumer may write into the buffer it holds.
                std::memset(data, 0xFF, kLength);
                item.second->Unlock();
            }
        });
    }
    for (int n = 0; n < kBuffers; ++n) {
        ComPtr<SampleBuffer> buffer = pool->Take(kLength);
        ASSERT_TRUE(buffer);
        std::memset(buffer->Bytes().data(), static_cast<BYTE>(n), kLength);
        {
            std::lock_guard lock(mutex);
            handed.emplace_back(n, std::move(buffer));
        }
        ready.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ready.notify_all();
    for (std::thread& consumer : consumers)
        consumer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace velmora::kest::camera
