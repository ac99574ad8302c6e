/*
 * Describes a presentation as a fixed list of streams, each with a flag that says whether it is
 * selected. MFCreatePresentationDescriptor checks the caller's array, takes a reference to each
 * stream descriptor and passes the list to PresentationDescriptor::Create, which Clone uses as
 * well. After that only the flags change, under the mutex, while the size of the list can be read
 * without it. Attributes live in the inherited store, so Clone copies them in a separate step.
 */
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_descriptors.h"

namespace velmora::kest::portable {
namespace {

// Copying an entry adds a reference to the same descriptor but duplicates the flag, which is what
// gives a clone its own selection.
struct StreamEntry {
    ComPtr<IMFStreamDescriptor> descriptor;
    bool selected;
};
using StreamEntries = std::vector<StreamEntry>;

// The list of streams is fixed at creation; only the selection changes. A clone has its
// own selection and attributes and shares the stream descriptors.
class PresentationDescriptor final
    : public ComObject<PresentationDescriptor,
                       Implements<AttributeStoreImpl<IMFPresentationDescriptor>, IID_IUnknown,
                                  IID_IMFAttributes, IID_IMFPresentationDescriptor>> {
  public:
    explicit PresentationDescriptor(StreamEntries streams) : streams_(std::move(streams)) {}

    // Leaves *created untouched on failure, so callers pass a pointer that is already null.
    static HRESULT Create(StreamEntries streams, IMFPresentationDescriptor** created) {
        auto* made = new (std::nothrow) PresentationDescriptor(std::move(streams));
        if (!made)
            return E_OUTOFMEMORY;
        *created = made;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetStreamDescriptorCount(DWORD* pdwDescriptorCount) override {
        if (!pdwDescriptorCount)
            return E_POINTER;
        *pdwDescriptorCount = static_cast<DWORD>(streams_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStreamDescriptorByIndex(
        DWORD dwIndex, BOOL* pfSelected, IMFStreamDescriptor** ppDescriptor) override {
        // Both outputs are required, even for a caller that wants just one of them.
        if (!pfSelected || !ppDescriptor)
            return E_POINTER;
        *ppDescriptor = nullptr;
        if (HRESULT hr = InjectedFault("IMFPresentationDescriptor::GetStreamDescriptorByIndex");
            FAILED(hr))
            return hr;
        // Can be tested before the lock because the list never changes size. With two streams, 0
        // and 1 are valid and 2 gives E_INVALIDARG.
        if (dwIndex >= streams_.size())
            return E_INVALIDARG;
        // The flag may be changed by another thread through SelectStream or DeselectStream.
        // *pfSelected is written on success only.
        std::lock_guard lock(mutex_);
        *pfSelected = streams_[dwIndex].selected ? TRUE : FALSE;
        streams_[dwIndex].descriptor.CopyTo(ppDescriptor);
        return S_OK;
    }
    // Selecting a stream that is already selected succeeds and changes nothing; the other streams
    // keep their state.
    HRESULT STDMETHODCALLTYPE SelectStream(DWORD dwDescriptorIndex) override {
        if (HRESULT hr = InjectedFault("IMFPresentationDescriptor::SelectStream"); FAILED(hr))
            return hr;
        return SetSelected(dwDescriptorIndex, true);
    }
    HRESULT STDMETHODCALLTYPE DeselectStream(DWORD dwDescriptorIndex) override {
        if (HRESULT hr = InjectedFault("IMFPresentationDescriptor::DeselectStream"); FAILED(hr))
            return hr;
        return SetSelected(dwDescriptorIndex, false);
    }

    HRESULT STDMETHODCALLTYPE Clone(IMFPresentationDescriptor** ppPresentationDescriptor) override {
        if (!ppPresentationDescriptor)
            return E_POINTER;
        *ppPresentationDescriptor = nullptr;
        if (HRESULT hr = InjectedFault("IMFPresentationDescriptor::Clone"); FAILED(hr))
            return hr;
        StreamEntries copy;
        try {
            // Held for the whole copy, so the clone gets the flags as they stood at one moment.
            std::lock_guard lock(mutex_);
            copy = streams_;
        } catch (const std::exception&) {
            // Copying the vector allocates, and the exception must not leave a COM method.
            return E_OUTOFMEMORY;
        }
        ComPtr<IMFPresentationDescriptor> clone;
        if (HRESULT hr = Create(std::move(copy), clone.Put()); FAILED(hr))
            return hr;
        // The clone is handed out after its attributes are complete. If this fails, the ComPtr
        // releases the half-filled clone and the caller's pointer stays null.
        if (HRESULT hr = Attributes().CopyAllItems(clone.Get()); FAILED(hr))
            return hr;
        *ppPresentationDescriptor = clone.Detach();
        return S_OK;
    }

  private:
    friend ComObject;
    ~PresentationDescriptor() = default;

    // Shared by SelectStream and DeselectStream. An index past the end changes nothing.
    HRESULT SetSelected(DWORD index, bool selected) {
        if (index >= streams_.size())
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        streams_[index].selected = selected;
        return S_OK;
    }

    std::mutex mutex_;  // guards the selection flags
    // Not const because the flags change, but no entry may be added or removed after construction:
    // the size is read without the mutex.
    StreamEntries streams_;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreatePresentationDescriptor(
    DWORD cStreamDescriptors, IMFStreamDescriptor** apStreamDescriptors,
    IMFPresentationDescriptor** ppPresentationDescriptor) {
    using velmora::kest::ComPtr;
    using velmora::kest::portable::StreamEntries;
    if (!ppPresentationDescriptor)
        return E_POINTER;
    *ppPresentationDescriptor = nullptr;
    // No streams at all is allowed, and the array may then be null.
    if (cStreamDescriptors > 0 && !apStreamDescriptors)
        return E_INVALIDARG;
    // The whole array is checked before any reference is taken, so the other methods can rely on
    // every descriptor being non-null.
    for (DWORD i = 0; i < cStreamDescriptors; ++i) {
        if (!apStreamDescriptors[i])
            return E_INVALIDARG;
    }
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreatePresentationDescriptor");
        FAILED(hr))
        return hr;
    StreamEntries streams;
    try {
        // One allocation for the full list, so the push_back calls do not reallocate.
        streams.reserve(cStreamDescriptors);
        // Every stream starts deselected; the source selects what it will deliver.
        for (DWORD i = 0; i < cStreamDescriptors; ++i)
            streams.push_back({ComPtr<IMFStreamDescriptor>(apStreamDescriptors[i]), false});
    } catch (const std::exception&) {
        // References already taken are released as the vector is destroyed on return.
        return E_OUTOFMEMORY;
    }
    return velmora::kest::portable::PresentationDescriptor::Create(std::move(streams),
                                                                   ppPresentationDescriptor);
}
