#include "pipeline/locked_picture.h"

#include <utility>

namespace velmora::kest::camera {

HRESULT LockedPicture::Lock(IMFMediaBuffer* buffer, const SampleLayout& layout) {
    Unlock();
    BYTE* first = nullptr;
    LONG signedPitch = 0;
    std::uint64_t available = 0;
    ComPtr<IMF2DBuffer2> planes;
    ComPtr<IMFMediaBuffer> whole;
    if (SUCCEEDED(buffer->QueryInterface(IID_IMF2DBuffer2, planes.PutVoid()))) {
        BYTE* start = nullptr;
        DWORD startLength = 0;
        if (HRESULT hr = planes->Lock2DSize(MF2DBuffer_LockFlags_Write, &first, &signedPitch,
                                            &start, &startLength);
            FAILED(hr)) {
            return hr;
        }
        const bool inside = first >= start && first - start <= startLength;
        available = inside ? startLength - static_cast<std::uint64_t>(first - start) : 0;
    } else {
        DWORD maxLength = 0;
        if (HRESULT hr = buffer->Lock(&first, &maxLength, nullptr); FAILED(hr))
            return hr;
        whole = ComPtr<IMFMediaBuffer>(buffer);
        // Every offered type's default stride is its row length: no type is bottom-up.
        signedPitch = static_cast<LONG>(layout.rowBytes);
        available = first ? maxLength : 0;
    }
    // Whole rows at the pitch, as the conversion writes them.
    const std::uint64_t needed = signedPitch > 0 ? std::uint64_t(signedPitch) * layout.rows : 0;
    if (signedPitch < static_cast<LONG>(layout.rowBytes) || needed > available) {
        if (planes)
            planes->Unlock2D();
        else
            whole->Unlock();
        return E_UNEXPECTED;
    }
    if (!whole)
        planes_ = std::move(planes);
    whole_ = std::move(whole);
    scanline0_ = first;
    pitch_ = static_cast<std::uint32_t>(signedPitch);
    rowBytes_ = layout.rowBytes;
    length_ = static_cast<std::size_t>(needed);
    return S_OK;
}

void LockedPicture::Unlock() {
    // Neither result is looked at: an unlock of a locked buffer has nothing to report.
    if (planes_)
        planes_->Unlock2D();
    else if (whole_)
        whole_->Unlock();
    planes_ = nullptr;
    whole_ = nullptr;
    scanline0_ = nullptr;
    length_ = 0;
}

}  // namespace velmora::kest::camera
