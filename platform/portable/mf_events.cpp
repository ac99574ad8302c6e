/*
 * Builds media events whose type, extended type, status and value are set once, before the caller
 * sees the object, and then read through getters. MFCreateMediaEvent constructs the event, copies
 * the value in as a second step that can fail, and publishes the pointer when both have succeeded.
 */
#include <new>

#include "platform/com_object.h"
#include "platform/com_ptr.h"
#include "platform/portable/attribute_store_impl.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/mf_events.h"

namespace velmora::kest::portable {
namespace {

// The getters of what an event is given at creation and keeps.
template <class Value>
HRESULT WriteOut(Value* out, const Value& value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

class MediaEvent final
    : public ComObject<MediaEvent, Implements<AttributeStoreImpl<IMFMediaEvent>, IID_IUnknown,
                                              IID_IMFAttributes, IID_IMFMediaEvent>> {
  public:
    MediaEvent(MediaEventType type, REFGUID extendedType, HRESULT status)
        : type_(type), extendedType_(extendedType), status_(status) {
        // Needed before anything can fail: the destructor clears value_ even when SetValue was
        // given null or did not succeed.
        PropVariantInit(&value_);
    }

    // Takes a copy of `value` (null: no value); the event is unusable when this fails.
    HRESULT SetValue(const PROPVARIANT* value) {
        return value ? PropVariantCopy(&value_, value) : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetType(MediaEventType* pmet) override {
        return WriteOut(pmet, type_);
    }
    HRESULT STDMETHODCALLTYPE GetExtendedType(GUID* pguidExtendedType) override {
        return WriteOut(pguidExtendedType, extendedType_);
    }
    HRESULT STDMETHODCALLTYPE GetStatus(HRESULT* phrStatus) override {
        return WriteOut(phrStatus, status_);
    }
    HRESULT STDMETHODCALLTYPE GetValue(PROPVARIANT* pvValue) override {
        if (!pvValue)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaEvent::GetValue"); FAILED(hr))
            return hr;
        // Hands out a copy, which the caller clears; value_ stays intact for further calls.
        return PropVariantCopy(pvValue, &value_);
    }

  private:
    friend ComObject;
    ~MediaEvent() { PropVariantClear(&value_); }

    // These three cannot change after construction, so their getters read them without a lock.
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
    // Adopt takes over the reference the new object starts with, so a failing SetValue releases
    // the event on return and *ppEvent stays null.
    auto event =
        ComPtr<MediaEvent>::Adopt(new (std::nothrow) MediaEvent(met, guidExtendedType, hrStatus));
    if (!event)
        return E_OUTOFMEMORY;
    if (HRESULT hr = event->SetValue(pvValue); FAILED(hr))
        return hr;
    *ppEvent = event.Detach();
    return S_OK;
}
