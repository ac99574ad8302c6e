/*
 * Answers which formats a stream offers and which one is current. CreateMediaTypeHandler copies
 * the caller's array into a list that stays fixed for the handler's life, so that list is read
 * without a lock. The current type starts empty, is replaced by SetCurrentMediaType and is guarded
 * by the mutex. The types are shared by reference, not cloned, so a change made to one through
 * another pointer shows here too.
 */
#include "platform/portable/mf_media_type_handler.h"
#include "platform/com_object.h"

#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com_ptr.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_errors.h"
#include "platform/portable/mf_media_type.h"

namespace velmora::kest::portable {
namespace {

// Two types describe the same format when everything but the user data agrees.
constexpr DWORD kSameFormat = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                              MF_MEDIATYPE_EQUAL_FORMAT_DATA;

class MediaTypeHandler final
    : public ComObject<MediaTypeHandler,
                       Implements<IMFMediaTypeHandler, IID_IUnknown, IID_IMFMediaTypeHandler>> {
  public:
    explicit MediaTypeHandler(std::vector<ComPtr<IMFMediaType>> types) : types_(std::move(types)) {}

    // Supported means: the same format as one of the offered types.
    HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(IMFMediaType* pMediaType,
                                                   IMFMediaType** ppMediaType) override {
        // The closest-match output is optional and is left null on every path, since no
        // alternative is suggested.
        if (ppMediaType)
            *ppMediaType = nullptr;
        if (!pMediaType)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaTypeHandler::IsMediaTypeSupported"); FAILED(hr))
            return hr;
        for (const ComPtr<IMFMediaType>& offered : types_) {
            DWORD flags = 0;
            // IsEqual returns S_FALSE for a partial match, so the flags decide: 0x7, with just the
            // user data differing, is accepted, while 0x5, with another subtype, is not. A
            // comparison that fails, as for a type without a major type, counts as no match.
            if (SUCCEEDED(offered->IsEqual(pMediaType, &flags)) &&
                (flags & kSameFormat) == kSameFormat)
                return S_OK;
        }
        return MF_E_INVALIDMEDIATYPE;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTypeCount(DWORD* pdwTypeCount) override {
        if (!pdwTypeCount)
            return E_POINTER;
        *pdwTypeCount = static_cast<DWORD>(types_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaTypeByIndex(DWORD dwIndex, IMFMediaType** ppType) override {
        if (!ppType)
            return E_POINTER;
        *ppType = nullptr;
        if (HRESULT hr = InjectedFault("IMFMediaTypeHandler::GetMediaTypeByIndex"); FAILED(hr))
            return hr;
        // With three types the valid indexes are 0 to 2. Callers can count up until this error
        // ends the list, and an empty list gives it at once.
        if (dwIndex >= types_.size())
            return MF_E_NO_MORE_TYPES;
        types_[dwIndex].CopyTo(ppType);
        return S_OK;
    }
    // Any type is taken, offered or not: choosing one the stream can deliver is the caller's part.
    HRESULT STDMETHODCALLTYPE SetCurrentMediaType(IMFMediaType* pMediaType) override {
        if (!pMediaType)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaTypeHandler::SetCurrentMediaType"); FAILED(hr))
            return hr;
        ComPtr<IMFMediaType> previous(pMediaType);  // swapped in; the old one goes after the lock
        {
            std::lock_guard lock(mutex_);
            // After the swap previous holds the old type, whose release may run its destructor;
            // that happens when the function returns, outside the lock.
            current_.Swap(previous);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentMediaType(IMFMediaType** ppMediaType) override {
        if (!ppMediaType)
            return E_POINTER;
        *ppMediaType = nullptr;
        if (HRESULT hr = InjectedFault("IMFMediaTypeHandler::GetCurrentMediaType"); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        // There is no fallback to the first offered type here, unlike in GetMajorType.
        if (!current_)
            return MF_E_NOT_INITIALIZED;
        current_.CopyTo(ppMediaType);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMajorType(GUID* pguidMajorType) override {
        if (!pguidMajorType)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaTypeHandler::GetMajorType"); FAILED(hr))
            return hr;
        ComPtr<IMFMediaType> current;
        {
            // Just the pointer is copied under the lock. The reference keeps the type alive if
            // another thread replaces it before GetMajorType is called on it.
            std::lock_guard lock(mutex_);
            current = current_;
        }
        // The stream's kind does not wait for a format to be chosen: without a current
        // type the first offered one answers, as Media Foundation's own handler does.
        if (!current && !types_.empty())
            current = types_.front();
        if (!current)
            return MF_E_NOT_INITIALIZED;
        return current->GetMajorType(pguidMajorType);
    }

  private:
    friend ComObject;
    ~MediaTypeHandler() = default;

    // Const, because the methods read it without taking mutex_.
    const std::vector<ComPtr<IMFMediaType>> types_;
    std::mutex mutex_;
    ComPtr<IMFMediaType> current_;
};

}  // namespace

// The entries are not checked here. A null one would be stored and later dereferenced by
// IsMediaTypeSupported, so the caller must rule it out.
HRESULT CreateMediaTypeHandler(DWORD count, IMFMediaType* const* types,
                               IMFMediaTypeHandler** handler) {
    if (!handler)
        return E_POINTER;
    *handler = nullptr;
    std::vector<ComPtr<IMFMediaType>> offered;
    try {
        // Allocating everything up front keeps the loop below from growing the vector, so it can
        // stay outside the try block. A count of zero is valid and leaves types unread.
        offered.reserve(count);
    } catch (const std::exception&) {
        // Reserve can throw length_error as well as bad_alloc, and both are reported as lack of
        // memory.
        return E_OUTOFMEMORY;
    }
    for (DWORD i = 0; i < count; ++i)
        offered.emplace_back(types[i]);
    auto* made = new (std::nothrow) MediaTypeHandler(std::move(offered));
    if (!made)
        return E_OUTOFMEMORY;
    *handler = made;
    return S_OK;
}

}  // namespace velmora::kest::portable
