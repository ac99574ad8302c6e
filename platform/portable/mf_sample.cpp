/*
 * Implements media samples: a list of buffers with flags, time and duration, on top of an
 * attribute store. Setters and getters meet in the fields under one mutex, while the methods that
 * join or copy data first sum the buffers' lengths, then lock the target and gather the bytes into
 * it. One template serves both kinds of sample. A plain one comes from MFCreateSample and just
 * lives by its reference count; a pooled one comes from CreatePooledSample and also carries a link
 * to its home, which gets it back when its outside references are gone.
 */
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_sample.h"
#include "platform/portable/pooled_sample.h"

namespace velmora::kest::portable {
namespace {

// The macro puts 534 (0x216) into the Win32 facility, which gives 0x80070216.
constexpr HRESULT kArithmeticOverflow = HRESULT_FROM_WIN32(534);  // ERROR_ARITHMETIC_OVERFLOW

using Buffers = std::vector<ComPtr<IMFMediaBuffer>>;

// Sum of the buffers' current lengths, refused when it does not fit a DWORD.
HRESULT TotalLength(const Buffers& buffers, DWORD* total) {
    // The sum is 64 bits wide and checked after each addition, so it cannot wrap: two buffers of
    // 0x80000000 bytes give 0x100000000 and are refused. `total` is written only on success.
    std::uint64_t sum = 0;
    for (const ComPtr<IMFMediaBuffer>& buffer : buffers) {
        DWORD length = 0;
        if (HRESULT hr = buffer->GetCurrentLength(&length); FAILED(hr))
            return hr;
        sum += length;
        if (sum > 0xFFFFFFFFu)
            return kArithmeticOverflow;
    }
    *total = static_cast<DWORD>(sum);
    return S_OK;
}

// Appends the valid bytes of every buffer at `destination`, which holds `capacity` bytes.
// The lengths are those each Lock reports, so a buffer that grew since they were summed
// cannot write past the destination.
HRESULT GatherInto(const Buffers& buffers, BYTE* destination, DWORD capacity, DWORD* copied) {
    // `offset` never exceeds `capacity`, so `capacity - offset` below cannot wrap, as `offset +
    // length` could. With a capacity of 100 and lengths of 60 and 50, the second buffer fails
    // because 50 is more than the 40 left; the first 60 bytes are already written by then, but
    // `copied` is not set.
    DWORD offset = 0;
    for (const ComPtr<IMFMediaBuffer>& buffer : buffers) {
        BYTE* data = nullptr;
        DWORD maxLength = 0;
        DWORD length = 0;
        if (HRESULT hr = buffer->Lock(&data, &maxLength, &length); FAILED(hr))
            return hr;
        // The error is kept instead of returned at once, so that a locked buffer is unlocked on
        // every path.
        HRESULT hr = S_OK;
        if (length > maxLength)
            hr = E_UNEXPECTED;
        else if (length > capacity - offset)
            hr = MF_E_BUFFERTOOSMALL;
        else if (length > 0)
            std::memmove(destination + offset, data, length);  // the destination may be a source
        buffer->Unlock();
        if (FAILED(hr))
            return hr;
        offset += length;
    }
    *copied = offset;
    return S_OK;
}

// Chosen at compile time, so a plain sample has neither the link nor the code that sends it home.
enum class SampleKind { Plain, Pooled };

// Where a pooled sample goes back to; empty for the other kinds.
template <SampleKind kKind>
struct PoolLink {};
template <>
struct PoolLink<SampleKind::Pooled> {
    // Keeps the pool alive for as long as the sample exists. The pool's free samples hold the pool
    // in turn, a cycle that ends only when the pool drops them.
    std::shared_ptr<SampleHome> home;
    // The pool's format count when the sample was made; the pool compares it on return and lets go
    // of a sample from an earlier format.
    std::uint64_t generation = 0;
};

// A sample. A pooled sample's last reference but one is its pool's, so the Release that
// leaves only that one hands the sample home.
template <SampleKind kKind>
class Sample final
    : public ComObject<Sample<kKind>, Implements<AttributeStoreImpl<IMFSample>, IID_IUnknown,
                                                 IID_IMFAttributes, IID_IMFSample>> {
  public:
    Sample() = default;
    explicit Sample(PoolLink<kKind> link) : link_(std::move(link)) {}

    HRESULT STDMETHODCALLTYPE GetSampleFlags(DWORD* pdwSampleFlags) override {
        if (!pdwSampleFlags)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        *pdwSampleFlags = flags_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSampleFlags(DWORD dwSampleFlags) override {
        return Assign("IMFSample::SetSampleFlags", flags_, dwSampleFlags);
    }
    HRESULT STDMETHODCALLTYPE GetSampleTime(LONGLONG* phnsSampleTime) override {
        return ReadStamp(time_, MF_E_NO_SAMPLE_TIMESTAMP, phnsSampleTime);
    }
    HRESULT STDMETHODCALLTYPE SetSampleTime(LONGLONG hnsSampleTime) override {
        return Assign("IMFSample::SetSampleTime", time_, hnsSampleTime);
    }
    HRESULT STDMETHODCALLTYPE GetSampleDuration(LONGLONG* phnsSampleDuration) override {
        return ReadStamp(duration_, MF_E_NO_SAMPLE_DURATION, phnsSampleDuration);
    }
    HRESULT STDMETHODCALLTYPE SetSampleDuration(LONGLONG hnsSampleDuration) override {
        return Assign("IMFSample::SetSampleDuration", duration_, hnsSampleDuration);
    }

    HRESULT STDMETHODCALLTYPE GetBufferCount(DWORD* pdwBufferCount) override {
        if (!pdwBufferCount)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        *pdwBufferCount = static_cast<DWORD>(buffers_.size());
        return S_OK;
    }
    // The out pointer is cleared before anything can fail, so a caller sees null on an injected
    // fault or a bad index. The reference is handed out under the lock, before another thread can
    // remove the buffer.
    HRESULT STDMETHODCALLTYPE GetBufferByIndex(DWORD dwIndex, IMFMediaBuffer** ppBuffer) override {
        if (!ppBuffer)
            return E_POINTER;
        *ppBuffer = nullptr;
        if (HRESULT hr = InjectedFault("IMFSample::GetBufferByIndex"); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        if (dwIndex >= buffers_.size())
            return E_INVALIDARG;
        buffers_[dwIndex].CopyTo(ppBuffer);
        return S_OK;
    }

    // A null out argument is allowed: the sample's buffers are joined all the same.
    HRESULT STDMETHODCALLTYPE ConvertToContiguousBuffer(IMFMediaBuffer** ppBuffer) override {
        if (ppBuffer)
            *ppBuffer = nullptr;
        if (HRESULT hr = InjectedFault("IMFSample::ConvertToContiguousBuffer"); FAILED(hr))
            return hr;
        // This and the next variable are declared ahead of the guard and so destroyed after it: a
        // buffer's last Release may run its destructor, which should not happen with the mutex
        // held.
        ComPtr<IMFMediaBuffer> joined;
        Buffers replaced;  // released after the lock
        std::lock_guard lock(mutex_);
        if (buffers_.empty())
            return E_UNEXPECTED;
        // A single buffer is already contiguous and is returned itself, without a copy, so writes
        // through it change the sample.
        if (buffers_.size() == 1) {
            joined = buffers_.front();
        } else {
            DWORD total = 0;
            if (HRESULT hr = TotalLength(buffers_, &total); FAILED(hr))
                return hr;
            if (HRESULT hr = MFCreateMemoryBuffer(total, joined.Put()); FAILED(hr))
                return hr;
            BYTE* data = nullptr;
            if (HRESULT hr = joined->Lock(&data, nullptr, nullptr); FAILED(hr))
                return hr;
            // `copied` may be less than `total` if a buffer shrank after the sum, so it is what
            // becomes the current length.
            DWORD copied = 0;
            HRESULT hr = GatherInto(buffers_, data, total, &copied);
            joined->Unlock();
            if (FAILED(hr))
                return hr;
            if (hr = joined->SetCurrentLength(copied); FAILED(hr))
                return hr;
            try {
                // The new list is allocated before the old one is touched; if that throws, the
                // sample keeps its buffers. The swaps after it cannot fail.
                Buffers single{joined};
                replaced.swap(buffers_);
                buffers_.swap(single);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        if (ppBuffer)
            *ppBuffer = joined.Detach();
        return S_OK;
    }

    // Appends at the end, which is also the order of the bytes when joined or copied. Duplicates
    // are not looked for: a buffer added twice is counted and copied twice.
    HRESULT STDMETHODCALLTYPE AddBuffer(IMFMediaBuffer* pBuffer) override {
        if (!pBuffer)
            return E_INVALIDARG;
        if (HRESULT hr = InjectedFault("IMFSample::AddBuffer"); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        try {
            buffers_.emplace_back(pBuffer);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveBufferByIndex(DWORD dwIndex) override {
        if (HRESULT hr = InjectedFault("IMFSample::RemoveBufferByIndex"); FAILED(hr))
            return hr;
        ComPtr<IMFMediaBuffer> removed;  // released after the lock
        std::lock_guard lock(mutex_);
        if (dwIndex >= buffers_.size())
            return E_INVALIDARG;
        // Taken out of its slot first, so that erasing does not release the buffer under the lock.
        // Later buffers move down: after removing index 1 of three, the former index 2 answers to
        // 1.
        removed = std::move(buffers_[dwIndex]);
        buffers_.erase(buffers_.begin() + dwIndex);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAllBuffers() override {
        Buffers removed;  // released after the lock
        std::lock_guard lock(mutex_);
        removed.swap(buffers_);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetTotalLength(DWORD* pcbTotalLength) override {
        if (!pcbTotalLength)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        return TotalLength(buffers_, pcbTotalLength);
    }

    // The destination's current length is set only after a complete copy; on an earlier failure it
    // stays as it was.
    HRESULT STDMETHODCALLTYPE CopyToBuffer(IMFMediaBuffer* pBuffer) override {
        if (!pBuffer)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFSample::CopyToBuffer"); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        DWORD total = 0;
        if (HRESULT hr = TotalLength(buffers_, &total); FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        DWORD capacity = 0;
        if (HRESULT hr = pBuffer->Lock(&data, &capacity, nullptr); FAILED(hr))
            return hr;
        DWORD copied = 0;
        // Checked against the sum first, so that a destination known to be too small is refused
        // before a byte is written.
        HRESULT hr =
            total > capacity ? MF_E_BUFFERTOOSMALL : GatherInto(buffers_, data, capacity, &copied);
        pBuffer->Unlock();
        if (FAILED(hr))
            return hr;
        return pBuffer->SetCurrentLength(copied);
    }

  private:
    // The time and the duration: the pointer check, then `missing` while never set.
    HRESULT ReadStamp(const std::optional<LONGLONG>& stamp, HRESULT missing, LONGLONG* value) {
        if (!value)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        // An optional tells a stamp that was never set from one set to 0; in the first case
        // `value` is left alone.
        if (!stamp)
            return missing;
        *value = *stamp;
        return S_OK;
    }
    // The setters of one field: the call's injected fault, then the value under the lock.
    template <class Field, class Value>
    HRESULT Assign(const char* call, Field& field, Value value) {
        // `Field` and `Value` are separate parameters because the stamps are optionals assigned
        // from a plain LONGLONG. A fault leaves the field unchanged.
        if (HRESULT hr = InjectedFault(call); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        field = value;
        return S_OK;
    }

    // Lets the base reach the private destructor and ReleasedTo. The base is spelled out in full
    // because its short name is not found in a dependent base of a template.
    friend ComObject<Sample<kKind>, Implements<AttributeStoreImpl<IMFSample>, IID_IUnknown,
                                               IID_IMFAttributes, IID_IMFSample>>;
    ~Sample() = default;

    // `count` is the number of references left. A pooled sample is made with 1, goes to 2 when
    // handed out and drops to 1 when its holder lets go, which sends it home; the drop to 0, when
    // the pool discards it, is ignored here.
    void ReleasedTo(ULONG count) {
        if constexpr (kKind == SampleKind::Pooled) {
            if (count != 1)
                return;
            // The home may release the sample, and with it the link: hold the home here.
            const std::shared_ptr<SampleHome> home = link_.home;
            home->Returned(static_cast<IMFSample*>(this), link_.generation);
        }
    }

    // Guards the flags, the stamps and the buffer list. It is not recursive and is held during
    // calls into the buffers, so a buffer must not call back into its sample.
    std::mutex mutex_;
    DWORD flags_ = 0;
    std::optional<LONGLONG> time_;
    std::optional<LONGLONG> duration_;
    Buffers buffers_;
    // Constant after construction, so ReleasedTo reads it without the mutex.
    [[no_unique_address]] const PoolLink<kKind> link_{};
};

}  // namespace

// `sample` must not be null. The one reference returned is the one the pool counts as its own. The
// fault point shares its name with MFCreateSample, so a fault set for that call reaches pooled
// samples too.
HRESULT CreatePooledSample(std::shared_ptr<SampleHome> home, std::uint64_t generation,
                           IMFSample** sample) {
    *sample = nullptr;
    if (HRESULT hr = InjectedFault("MFCreateSample"); FAILED(hr))
        return hr;
    auto* made = new (std::nothrow)
        Sample<SampleKind::Pooled>(PoolLink<SampleKind::Pooled>{std::move(home), generation});
    if (!made)
        return E_OUTOFMEMORY;
    *sample = made;
    return S_OK;
}

}  // namespace velmora::kest::portable

// The new sample has no buffers, flags of 0 and no time or duration; the caller owns its one
// reference.
extern "C" HRESULT MFCreateSample(IMFSample** ppIMFSample) {
    if (!ppIMFSample)
        return E_POINTER;
    *ppIMFSample = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateSample"); FAILED(hr))
        return hr;
    auto* sample = new (std::nothrow)
        velmora::kest::portable::Sample<velmora::kest::portable::SampleKind::Plain>;
    if (!sample)
        return E_OUTOFMEMORY;
    *ppIMFSample = sample;
    return S_OK;
}
