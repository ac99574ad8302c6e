/*
 * Collects the outcome of asynchronous event requests and builds small Media Foundation objects
 * for tests. A test passes the collector to BeginGetEvent on the same queue it was constructed
 * with; Invoke then ends the request, stores its outcome under the mutex and wakes waiting
 * threads. The getters copy that state under the same mutex, so they show the latest invocation,
 * while the list of types grows with each one. The creation helpers give back null when a step
 * fails, so callers test the pointer.
 */
#include "tests/contract/contract_objects.h"

#include <cstring>
#include <new>

#include "tests/support/waiting_probe.h"

namespace velmora::kest::contract {

ComPtr<PlainObject> PlainObject::Create() {
    return ComPtr<PlainObject>::Adopt(new (std::nothrow) PlainObject());
}

EventCollector::EventCollector(IMFMediaEventQueue* queue) : queue_(queue) {}

HRESULT STDMETHODCALLTYPE EventCollector::GetParameters(DWORD*, DWORD*) {
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE EventCollector::Invoke(IMFAsyncResult* result) {
    ComPtr<IMFMediaEvent> event;
    HRESULT endResult = queue_->EndGetEvent(result, event.Put());
    ComPtr<IUnknown> state;
    result->GetState(state.Put());
    MediaEventType type = MEUnknown;
    // When EndGetEvent yields no event the type stays MEUnknown and is still recorded, so types_
    // gains one entry per Invoke.
    if (event)
        event->GetType(&type);
    bool rearm = false;
    {
        std::lock_guard lock(mutex_);
        endResult_ = endResult;
        invokeStatus_ = result->GetStatus();
        invokeState_ = std::move(state);
        event_ = std::move(event);
        types_.push_back(type);
        ++invocations_;
        // With rearmUntil_ at 3, the first and second invocations ask again and the third does
        // not; the initial 0 never rearms.
        rearm = SUCCEEDED(endResult) && invocations_ < rearmUntil_;
        invoked_.notify_all();
    }
    // Called with the mutex released, since the next Invoke needs it.
    if (rearm && FAILED(queue_->BeginGetEvent(this, nullptr))) {
        std::lock_guard lock(mutex_);
        endResult_ = E_UNEXPECTED;
        // No further Invoke will come from a failed request, so the count jumps to the target: a
        // thread waiting for it wakes and finds E_UNEXPECTED.
        invocations_ = rearmUntil_;
        invoked_.notify_all();
    }
    return S_OK;
}

void EventCollector::RearmUntil(unsigned count) {
    std::lock_guard lock(mutex_);
    rearmUntil_ = count;
}

std::vector<MediaEventType> EventCollector::Types() {
    std::lock_guard lock(mutex_);
    return types_;
}

void EventCollector::WaitForInvocations(unsigned count) {
    std::unique_lock lock(mutex_);
    invoked_.wait(lock, [&] { return invocations_ >= count; });
}

HRESULT EventCollector::EndResult() {
    std::lock_guard lock(mutex_);
    return endResult_;
}

HRESULT EventCollector::InvokeStatus() {
    std::lock_guard lock(mutex_);
    return invokeStatus_;
}

ComPtr<IUnknown> EventCollector::InvokeState() {
    std::lock_guard lock(mutex_);
    return invokeState_;
}

ComPtr<IMFMediaEvent> EventCollector::Event() {
    std::lock_guard lock(mutex_);
    return event_;
}

ComPtr<IMFAttributes> NewAttributes() {
    ComPtr<IMFAttributes> store;
    if (FAILED(MFCreateAttributes(store.Put(), 4)))
        return nullptr;
    return store;
}

ComPtr<IMFMediaType> NewVideoType(REFGUID subtype) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Put())) ||
        FAILED(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) ||
        FAILED(type->SetGUID(MF_MT_SUBTYPE, subtype)))
        return nullptr;
    return type;
}

ComPtr<IMFMediaBuffer> NewBuffer(DWORD maxLength, const char* contents) {
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateMemoryBuffer(maxLength, buffer.Put())))
        return nullptr;
    DWORD length = static_cast<DWORD>(std::strlen(contents));
    BYTE* data = nullptr;
    // The length is checked before Lock, so an oversized string leaves nothing to unlock. The
    // terminator is not counted: "payload!" just fits 8 bytes.
    if (length > maxLength || FAILED(buffer->Lock(&data, nullptr, nullptr)))
        return nullptr;
    std::memcpy(data, contents, length);
    buffer->Unlock();
    if (FAILED(buffer->SetCurrentLength(length)))
        return nullptr;
    return buffer;
}

ComPtr<IMFMediaType> NewPictureType(REFGUID subtype, UINT32 width, UINT32 height) {
    ComPtr<IMFMediaType> type = NewVideoType(subtype);
    // Width goes in the upper 32 bits and height in the lower; widening first keeps the shift by
    // 32 defined.
    if (!type || FAILED(type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64{width} << 32) | height)))
        return nullptr;
    return type;
}

ComPtr<IMFVideoSampleAllocatorEx> NewSampleAllocator() {
    ComPtr<IMFVideoSampleAllocatorEx> allocator;
    if (FAILED(MFCreateVideoSampleAllocatorEx(IID_IMFVideoSampleAllocatorEx, allocator.PutVoid())))
        return nullptr;
    return allocator;
}

LONG FreeSampleCount(IMFVideoSampleAllocatorEx* allocator) {
    ComPtr<IMFVideoSampleAllocatorCallback> callback;
    // Stays -1 if the interface is absent.
    LONG count = -1;
    if (SUCCEEDED(
            allocator->QueryInterface(IID_IMFVideoSampleAllocatorCallback, callback.PutVoid())))
        callback->GetFreeSampleCount(&count);
    return count;
}

bool FreeSampleCountReaches(IMFVideoSampleAllocatorEx* allocator, LONG count) {
    return testing::WaitUntil([&] { return FreeSampleCount(allocator) == count; });
}

}  // namespace velmora::kest::contract
