#include <atomic>
#include <new>

#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_events.h"

namespace velmora::kest::portable {
namespace {

class MediaEvent final : public AttributeStoreImpl<IMFMediaEvent> {
  public:
    MediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status)
        : type_(type), extendedType_(extendedType), status_(status) {
        PropVariantInit(&value_);
    }

    // Takes a copy of `value` (null: no value); the event is unusable when this fails.
    HRESULT SetValue(const PROPVARIANT* value) {
        return value ? PropVariantCopy(&value_, value) : S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAttributes) ||
            IsEqualIID(riid, IID_IMFMediaEvent)) {
            *ppvObject = static_cast<IMFMediaEvent*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) override {
        if (!pmet)
            return E_POINTER;
        *pmet = type_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) override {
        if (!pguidExtendedType)
            return E_POINTER;
        *pguidExtendedType = extendedType_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) override {
        if (!phrStatus)
            return E_POINTER;
        *phrStatus = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) override {
        if (!pvValue)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaEvent::GetValue"); FAILED(hr))
            return hr;
        return PropVariantCopy(pvValue, &value_);
    }

  private:
    ~MediaEvent() { PropVariantClear(&value_); }

    std::atomic<ULONG> refCount_{1};
    const MediaEventType type_;
    const GUID extendedType_;
    const HRESULT status_;
    PROPVARIANT value_;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreateMediaEvent(MediaEventType met, REFGUID guidExtendedType,
                                      HRESULT hrStatus, const PROPVARIANT* pvValue,
                                      IMFMediaEvent** ppEvent) {
    using velmora::kest::ComPtr;
    using velmora::kest::portable::MediaEvent;
    if (!ppEvent)
        return E_POINTER;
    *ppEvent = nullptr;
    if (HRESULT hr = velmora::kest::portable::InjectedFault("MFCreateMediaEvent"); FAILED(hr))
        return hr;
    auto event =
        ComPtr<MediaEvent>::Adopt(new (std::nothrow) MediaEvent(met, guidExtendedType, hrStatus));
    if (!event)
        return E_OUTOFMEMORY;
    if (HRESULT hr = event->SetValue(pvValue); FAILED(hr))
        return hr;
    *ppEvent = event.Detach();
    return S_OK;
}
