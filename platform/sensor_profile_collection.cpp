/*
 * Keeps an ordered list of profiles, each stored beside the identifier it reported when it was
 * added. Lookups and removals compare these stored identifiers, so they make no calls into
 * profiles to find a match. One mutex guards the list, and positions serve as indexes, so a
 * removal shifts every later entry down by one.
 */
#include <mutex>
#include <new>
#include <vector>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/sensor_profile.h"

namespace velmora::kest::portable {
namespace {

// Only type and index decide; any other field of the identifier is ignored.
bool SameProfileId(const SENSORPROFILEID& a, const SENSORPROFILEID& b) {
    return IsEqualGUID(a.Type, b.Type) && a.Index == b.Index;
}

class SensorProfileCollection final
    : public ComObject<SensorProfileCollection, Implements<IMFSensorProfileCollection, IID_IUnknown,
                                                           IID_IMFSensorProfileCollection>> {
  public:
    DWORD STDMETHODCALLTYPE GetProfileCount() override {
        std::lock_guard lock(mutex_);
        return static_cast<DWORD>(profiles_.size());
    }

    HRESULT STDMETHODCALLTYPE GetProfile(DWORD Index, IMFSensorProfile** ppProfile) override {
        if (ppProfile == nullptr)
            return E_POINTER;
        *ppProfile = nullptr;
        std::lock_guard lock(mutex_);
        // Checked under the same lock as the read below, so a removal on another thread cannot
        // make the index stale in between.
        if (Index >= profiles_.size())
            return E_INVALIDARG;
        profiles_[Index].profile.CopyTo(ppProfile);
        return S_OK;
    }

    // The identifier is read once here: profiles keep theirs for life.
    HRESULT STDMETHODCALLTYPE AddProfile(IMFSensorProfile* pProfile) override {
        if (pProfile == nullptr)
            return E_POINTER;
        Entry entry{ComPtr<IMFSensorProfile>(pProfile), {}};
        // Asked before the lock is taken, so no foreign code runs while the list is locked. A
        // failure returns with the list unchanged.
        if (HRESULT hr = pProfile->GetProfileId(&entry.id); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        try {
            // Duplicates are accepted: FindProfile then returns the earliest one, and
            // RemoveProfile removes them all.
            profiles_.push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // The first profile with that identifier (type and index).
    HRESULT STDMETHODCALLTYPE FindProfile(SENSORPROFILEID* ProfileId,
                                          IMFSensorProfile** ppProfile) override {
        if (ProfileId == nullptr || ppProfile == nullptr)
            return E_POINTER;
        *ppProfile = nullptr;
        std::lock_guard lock(mutex_);
        for (const Entry& entry : profiles_) {
            if (SameProfileId(entry.id, *ProfileId)) {
                entry.profile.CopyTo(ppProfile);
                return S_OK;
            }
        }
        return MF_E_NOT_FOUND;
    }

    void STDMETHODCALLTYPE RemoveProfileByIndex(DWORD Index) override {
        // Declared outside the locked block so that it outlives the lock: if this is the last
        // reference, the profile is destroyed after the mutex is free.
        ComPtr<IMFSensorProfile> removed;
        {
            std::lock_guard lock(mutex_);
            // The method returns nothing, so an index out of range is ignored silently.
            if (Index >= profiles_.size())
                return;
            removed = std::move(profiles_[Index].profile);
            // With three profiles, removing index 1 moves the one at 2 to 1; a caller removing
            // several should go from the highest index down.
            profiles_.erase(profiles_.begin() + Index);
        }
    }

    // Every profile with that identifier.
    void STDMETHODCALLTYPE RemoveProfile(SENSORPROFILEID* ProfileId) override {
        if (ProfileId == nullptr)
            return;
        std::lock_guard lock(mutex_);
        for (auto it = profiles_.begin(); it != profiles_.end();) {
            if (SameProfileId(it->id, *ProfileId))
                it = profiles_.erase(it);
            else
                ++it;
        }
    }

  private:
    struct Entry {
        ComPtr<IMFSensorProfile> profile;
        SENSORPROFILEID id;
    };

    std::mutex mutex_;
    std::vector<Entry> profiles_;
};

}  // namespace

// Construction is the only step that can fail, so the new object is stored directly and its first
// reference passes to the caller, with no Release here.
HRESULT CreateSensorProfileCollection(IMFSensorProfileCollection** collection) {
    if (collection == nullptr)
        return E_POINTER;
    *collection = nullptr;
    auto* created = new (std::nothrow) SensorProfileCollection;
    if (created == nullptr)
        return E_OUTOFMEMORY;
    *collection = created;
    return S_OK;
}

}  // namespace velmora::kest::portable
