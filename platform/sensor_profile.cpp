/*
 * Builds sensor profiles that hold an identifier, optional constraint text, one filter text per
 * stream, a list of blocked controls and a set of attributes. CreateSensorProfile constructs the
 * object, runs Initialize and only then hands it out. Filters are stored as given and evaluated
 * when IsMediaTypeSupported asks about a stream. One mutex guards the filters and blocked
 * controls, which may change during the profile's life; the identifier and constraints are fixed
 * before anyone else sees the object and are read without it. The read-back methods return copies
 * that the caller owns.
 */
#include "platform/sensor_profile.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/attribute_store.h"
#include "platform/com_object.h"
#include "platform/sensor_profile_filter.h"

namespace velmora::kest::portable {
namespace {

using WideString = std::basic_string<WCHAR>;

// The extra unit is the terminating null, so a text of three units takes 8 bytes. On success the
// caller owns the block and frees it with CoTaskMemFree; on failure *copy is null.
HRESULT AllocateCopy(const WideString& text, LPWSTR* copy) {
    const std::size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    *copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*copy == nullptr)
        return E_OUTOFMEMORY;
    std::memcpy(*copy, text.c_str(), bytes);
    return S_OK;
}

// COM identity needs a single IUnknown pointer per object, so IID_IUnknown is listed with one base
// only.
class SensorProfile final
    : public ComObject<SensorProfile,
                       Implements<IMFSensorProfile, IID_IUnknown, IID_IMFSensorProfile>,
                       Implements<AttributeStore<IMFAttributes>, IID_IMFAttributes>,
                       Implements<ISensorProfileContents, IID_ISensorProfileContents>> {
  public:
    SensorProfile(REFGUID type, UINT32 index) : id_{type, index, 0} {}

    // Holds the steps that can fail, since a constructor could not return their HRESULT. It must
    // succeed before the profile is handed out, because the attribute calls need the inner store
    // it creates.
    HRESULT Initialize(LPCWSTR constraints) {
        if (constraints != nullptr) {
            try {
                constraints_ = constraints;
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            // Tells empty text from none: GetConstraints returns S_OK with an empty string for the
            // first and S_FALSE with null for the second.
            hasConstraints_ = true;
        }
        return MFCreateAttributes(innerStore_.Put(), 0);
    }

    HRESULT STDMETHODCALLTYPE GetProfileId(SENSORPROFILEID* pId) override {
        if (pId == nullptr)
            return E_POINTER;
        *pId = id_;
        return S_OK;
    }

    // Kept verbatim: the Frame Server reads and evaluates the text itself. A second filter
    // for the same stream replaces the first.
    HRESULT STDMETHODCALLTYPE AddProfileFilter(UINT32 StreamId,
                                               LPCWSTR wzFilterSetString) override {
        if (wzFilterSetString == nullptr)
            return E_INVALIDARG;
        // One lock covers both the search and the append; otherwise two threads adding a filter
        // for the same new stream could each miss the other's entry and store two.
        std::lock_guard lock(mutex_);
        try {
            for (auto& [stream, filter] : filters_) {
                if (stream == StreamId) {
                    filter = wzFilterSetString;
                    return S_OK;
                }
            }
            filters_.emplace_back(StreamId, WideString(wzFilterSetString));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // A stream without a filter is not restricted by this profile.
    HRESULT STDMETHODCALLTYPE IsMediaTypeSupported(UINT32 StreamId, IMFMediaType* pMediaType,
                                                   BOOL* pfSupported) override {
        if (pMediaType == nullptr || pfSupported == nullptr)
            return E_POINTER;
        *pfSupported = FALSE;
        WideString filter;
        {
            std::lock_guard lock(mutex_);
            const WideString* found = FindFilter(StreamId);
            if (found == nullptr) {
                *pfSupported = TRUE;
                return S_OK;
            }
            try {
                // Copied because found points into filters_, where AddProfileFilter may overwrite
                // the text or move the storage once the lock is released.
                filter = *found;
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        // The media type is read outside the lock: it is another object with its own.
        *pfSupported = FilterSetAccepts(filter, ReadMediaTypeFacts(pMediaType)) ? TRUE : FALSE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE AddBlockedControl(LPCWSTR wzBlockedControl) override {
        if (wzBlockedControl == nullptr)
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        try {
            // Repeated names are kept and counted separately, and the order of adding gives the
            // index GetBlockedControl takes.
            blockedControls_.emplace_back(wzBlockedControl);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetProfileFilter(UINT32 streamId, LPWSTR* filter) override {
        if (filter == nullptr)
            return E_POINTER;
        *filter = nullptr;
        std::lock_guard lock(mutex_);
        const WideString* found = FindFilter(streamId);
        if (found == nullptr)
            return MF_E_NOT_FOUND;
        // The copy is made while the lock is held, because found points into the guarded list.
        return AllocateCopy(*found, filter);
    }
    HRESULT STDMETHODCALLTYPE GetConstraints(LPWSTR* constraints) override {
        if (constraints == nullptr)
            return E_POINTER;
        *constraints = nullptr;
        // No lock is taken: only Initialize writes these two members, before the profile is
        // shared.
        if (!hasConstraints_)
            return S_FALSE;
        return AllocateCopy(constraints_, constraints);
    }
    DWORD STDMETHODCALLTYPE GetBlockedControlCount() override {
        std::lock_guard lock(mutex_);
        return static_cast<DWORD>(blockedControls_.size());
    }
    HRESULT STDMETHODCALLTYPE GetBlockedControl(DWORD index, LPWSTR* control) override {
        if (control == nullptr)
            return E_POINTER;
        *control = nullptr;
        std::lock_guard lock(mutex_);
        // Blocked controls are never removed, so an index below a count returned earlier remains
        // valid even if others are added in between.
        if (index >= blockedControls_.size())
            return E_INVALIDARG;
        return AllocateCopy(blockedControls_[index], control);
    }

  private:
    // Caller holds mutex_.
    const WideString* FindFilter(UINT32 streamId) const {
        for (const auto& [stream, filter] : filters_) {
            if (stream == streamId)
                return &filter;
        }
        return nullptr;
    }

    // Being const, it can be read by GetProfileId without the lock.
    const SENSORPROFILEID id_;
    WideString constraints_;
    bool hasConstraints_ = false;
    std::mutex mutex_;
    std::vector<std::pair<UINT32, WideString>> filters_;
    std::vector<WideString> blockedControls_;
};

}  // namespace

HRESULT CreateSensorProfile(REFGUID profileType, UINT32 profileIndex, LPCWSTR constraints,
                            IMFSensorProfile** profile) {
    if (profile == nullptr)
        return E_POINTER;
    *profile = nullptr;
    auto* created = new (std::nothrow) SensorProfile(profileType, profileIndex);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = created->Initialize(constraints);
    // On success QueryInterface gives the caller its own reference and the Release below drops the
    // one from creation. If either step failed, that same Release is the last and destroys the
    // object.
    if (SUCCEEDED(hr))
        hr = created->QueryInterface(IID_IMFSensorProfile, reinterpret_cast<void**>(profile));
    created->Release();
    return hr;
}

}  // namespace velmora::kest::portable
