#include "pipeline/locked_picture.h"

namespace velmora::kest::camera {

HRESULT LockedPicture::Lock(IMFMediaBuffer* buffer, const SampleLayout& layout) {
    Unlock();
    BYTE* first = nullptr;
    LONG signedPitch = 0;
    std::uint64_t available = 0;
    ComPtr<IMF2DBuffer2> planes2;
    ComPtr<IMF2DBuffer> held;
    if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer2, planes2.PutVoid()))) {
        BYTE* start = nullptr;
        DWORD startLength = 0;
        if (HRESULT hr = planes2->Lock2DSize(MF2DBuffer_LockFlags_Write, &first, &signedPitch,
                                             &start, &startLength);
            FAILED(hr)) {
            return hr;
        }
        held = std::move(planes2);
        const bool inside = first >= start && first - start <= startLength;
        available = inside ? startLength - static_cast<std::uint64_t>(first - start) : 0;
    } else {
        if (HRESULT hr = buffer->QueryInterface(IID_IMF2DBuffer, held.PutVoid()); FAILED(hr))
            return hr;
        if (HRESULT hr = held->Lock2D(&first, &signedPitch); FAILED(hr))
            return hr;
        // Without Lock2DSize the buffer tells no length: the rows at its pitch are its size.
        available = signedPitch > 0 ? std::uint64_t(signedPitch) * layout.rows : 0;
    }
    // Whole rows at the pitch, as the conversion writes them.
    const std::uint64_t needed = signedPitch > 0 ? std::uint64_t(signedPitch) * layout.rows : 0;
    if (signedPitch < static_cast<LONG>(layout.rowBytes) || needed > available) {
        held->Unlock2D();
        return E_UNEXPECTED;
    }
    planes_ = std::move(held);
    scanline0_ = first;
    pitch_ = static_cast<std::uint32_t>(signedPitch);
    rowBytes_ = layout.rowBytes;
    length_ = static_cast<std::size_t>(needed);
    return S_OK;
}

void LockedPicture::Unlock() {
    if (!planes_)
        return;
    planes_->Unlock2D();  // its result is not looked at, as a memory buffer's Unlock is not
    planes_ = nullptr;
    scanline0_ = nullptr;
    length_ = 0;
}

}  // namespace velmora::kest::camera
