/*
 * Carries a stream and a generation number to a platform work queue thread and hands both back to
 * the stream when the work item runs.
 */
#include "pipeline/due_request_callback.h"

#include <new>

#include "com/module_lifetime.h"
#include "pipeline/kest_camera_stream.h"
#include "platform/com_object.h"

namespace velmora::kest::camera {

namespace {

class DueRequestCallback final
    : public ComObject<DueRequestCallback,
                       Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>> {
  public:
    DueRequestCallback(KestCameraStream* stream, std::uint64_t generation)
        : stream_(stream), generation_(generation) {}

    // The platform's defaults: the standard work queue, no flags.
    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override {
        // The generation is passed on unchecked, along with this callback itself; judging whether
        // the item still counts is left to the stream.
        stream_->AnswerDueRequest(generation_, this);
        return S_OK;
    }

  private:
    friend ComObject;
    ~DueRequestCallback() = default;

    ModuleObjectToken moduleToken_;
    // Both fields are set once and const, so Invoke reads them without a lock.
    const ComPtr<KestCameraStream> stream_;
    const std::uint64_t generation_;
};

}  // namespace

HRESULT CreateDueRequestCallback(KestCameraStream* stream, std::uint64_t generation,
                                 ComPtr<IMFAsyncCallback>* callback) {
    // Running out of memory gives null here, not an exception, and `*callback` is then left
    // untouched.
    auto* made = new (std::nothrow) DueRequestCallback(stream, generation);
    if (!made)
        return E_OUTOFMEMORY;
    *callback = ComPtr<IMFAsyncCallback>::Adopt(made);
    return S_OK;
}

}  // namespace velmora::kest::camera
