// The soak's BeginGetEvent subscriber: on Invoke it ends the request on the generator it
// was given, notes whether the answer was one the camera may give, and lets go.
#pragma once

#include <atomic>

#include "platform/api.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

struct SoakCallbackCounts {
    std::atomic<unsigned> live{0};  // callbacks not yet destroyed
    std::atomic<unsigned> invoked{0};
    std::atomic<unsigned> unexpected{0};  // EndGetEvent answered something else
};

class SoakCallback final
    : public ComObject<SoakCallback,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    SoakCallback(IMFMediaEventGenerator* generator, SoakCallbackCounts& counts)
        : generator_(generator), counts_(counts) {
        counts_.live.fetch_add(1);
    }

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult* result) override {
        // Invoked once per subscription; the generator is dropped here so that a
        // subscription never keeps its source or stream alive past its answer.
        ComPtr<IMFMediaEventGenerator> generator = std::move(generator_);
        if (!generator)
            return S_OK;
        ComPtr<IMFMediaEvent> event;
        const HRESULT hr = generator->EndGetEvent(result, event.Put());
        if (hr != S_OK && hr != MF_E_SHUTDOWN)
            counts_.unexpected.fetch_add(1);
        counts_.invoked.fetch_add(1);
        return S_OK;
    }

  private:
    friend ComObject;
    ~SoakCallback() { counts_.live.fetch_sub(1); }

    ComPtr<IMFMediaEventGenerator> generator_;
    SoakCallbackCounts& counts_;
};

}  // namespace velmora::kest::camera::testing
