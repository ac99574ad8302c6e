/*
 * Builds media buffers that hold a picture's rows at an aligned pitch, top-down or bottom-up, in
 * one zeroed block. MFCreate2DMediaBuffer works out the row layout, picks the pitch, allocates the
 * block and hands it to a MediaBuffer2D, which owns it from then on. Callers reach the picture
 * either through Lock, as one run of packed rows, or through Lock2D and Lock2DSize, which expose
 * the stored rows themselves. One mutex guards the two lock counts that keep these views apart,
 * and every row copy goes through RowAt, so the direction of the rows is settled in one place.
 */
#include "platform/portable/mf_2d_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/com_object.h"
#include "platform/portable/buffer_pitch.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/large_block.h"
#include "platform/portable/mf_errors.h"

namespace velmora::kest::portable {
namespace {

constexpr DWORD kNv12 = 0x3231564E;  // 'NV12'
constexpr DWORD kYuy2 = 0x32595559;  // 'YUY2'
constexpr DWORD kPitchAlignment = 64;
constexpr HRESULT kWasUnlocked = HRESULT_FROM_WIN32(715);  // ERROR_WAS_UNLOCKED

// Where a picture format's bytes lie: rows of `rowBytes`, `rows` of them over all planes.
struct PlaneLayout {
    DWORD rowBytes = 0;
    DWORD rows = 0;
};

// Fills `layout` for a supported format and returns false, leaving it untouched, for an unknown
// format or a size the format cannot take.
bool LayoutOf(DWORD width, DWORD height, DWORD fourCc, PlaneLayout* layout) {
    std::uint64_t rowBytes = 0;
    std::uint64_t rows = height;
    switch (fourCc) {
        case kNv12:
            rowBytes = width;
            // NV12 stores a full-height luma plane followed by interleaved chroma at half height,
            // with rows as long as the luma rows. The half is rounded up: 1080 lines give 1080 +
            // 540 = 1620 rows, and 5 lines give 5 + 3 = 8.
            rows = std::uint64_t{height} + (height + 1) / 2;
            break;
        case kYuy2:
            // Two neighbouring YUY2 pixels share one four-byte group, so an odd width would cut a
            // group in half.
            if (width % 2 != 0)
                return false;
            rowBytes = std::uint64_t{width} * 2;
            break;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            rowBytes = std::uint64_t{width} * 4;
            break;
        default:
            return false;
    }
    // A zero width or height is refused here because Scanline0 subtracts one from the row count.
    if (width == 0 || height == 0 || rowBytes * rows > 0x7FFFFFFFu)
        return false;
    layout->rowBytes = static_cast<DWORD>(rowBytes);
    layout->rows = static_cast<DWORD>(rows);
    return true;
}

// A picture at a pitch of its own. The packed view (Lock) is the memory itself while the
// pitch is the row length, and otherwise a packed copy that goes back into the rows at the
// last Unlock; the two kinds of lock are not held together.
class MediaBuffer2D final
    : public ComObject<MediaBuffer2D, Implements<IMFMediaBuffer, IID_IUnknown, IID_IMFMediaBuffer>,
                       Implements<IMF2DBuffer2, IID_IMF2DBuffer, IID_IMF2DBuffer2>> {
  public:
    // Takes ownership of `memory`, which must hold `pitch` times `layout.rows` bytes from
    // AllocateBlock; the destructor frees it with that same length.
    MediaBuffer2D(BYTE* memory, PlaneLayout layout, DWORD pitch, bool bottomUp)
        : memory_(memory), layout_(layout), pitch_(pitch), bottomUp_(bottomUp) {}

    // IMFMediaBuffer
    HRESULT STDMETHODCALLTYPE Lock(BYTE** ppbBuffer, DWORD* pcbMaxLength,
                                   DWORD* pcbCurrentLength) override {
        if (!ppbBuffer)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMFMediaBuffer::Lock"); FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        // The packed view may be a copy, and its write-back would overwrite whatever a 2D lock
        // holder wrote into the rows meanwhile.
        if (lock2DCount_ > 0)
            return MF_E_INVALIDREQUEST;
        // Only the first of nested locks makes the copy; later ones get the same pointer. The
        // count goes up after the allocation, so a failed Lock leaves the buffer unlocked and
        // needs no Unlock.
        if (lockCount_ == 0 && !IsPacked()) {
            packed_ = static_cast<BYTE*>(AllocateBlock(PackedLength()));
            if (!packed_)
                return E_OUTOFMEMORY;
            CopyRowsOut(packed_);
        }
        ++lockCount_;
        *ppbBuffer = IsPacked() ? memory_ : packed_;
        // The length reported is that of the packed picture, without row padding, even where the
        // stored block is larger.
        if (pcbMaxLength)
            *pcbMaxLength = PackedLength();
        if (pcbCurrentLength)
            *pcbCurrentLength = currentLength_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override {
        std::lock_guard lock(mutex_);
        if (lockCount_ == 0)
            return S_OK;  // as a memory buffer's unmatched Unlock
        // The copy goes back into the rows even if the caller only read it, since Lock is not told
        // the purpose. Until the last Unlock, changes made through the packed copy are not in the
        // rows.
        if (--lockCount_ == 0 && packed_) {
            CopyRowsIn(packed_);
            FreeBlock(packed_, PackedLength());
            packed_ = nullptr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentLength(DWORD* pcbCurrentLength) override {
        if (!pcbCurrentLength)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        *pcbCurrentLength = currentLength_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCurrentLength(DWORD cbCurrentLength) override {
        if (HRESULT hr = InjectedFault("IMFMediaBuffer::SetCurrentLength"); FAILED(hr))
            return hr;
        // The limit is the packed length, not the stored one, because the current length counts
        // bytes of the packed view.
        if (cbCurrentLength > PackedLength())
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        currentLength_ = cbCurrentLength;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMaxLength(DWORD* pcbMaxLength) override {
        if (!pcbMaxLength)
            return E_POINTER;
        *pcbMaxLength = PackedLength();
        return S_OK;
    }

    // IMF2DBuffer
    HRESULT STDMETHODCALLTYPE Lock2D(BYTE** ppbScanline0, LONG* plPitch) override {
        if (!ppbScanline0 || !plPitch)
            return E_POINTER;
        if (HRESULT hr = InjectedFault("IMF2DBuffer::Lock2D"); FAILED(hr))
            return hr;
        return LockRows(ppbScanline0, plPitch);
    }
    HRESULT STDMETHODCALLTYPE Unlock2D() override {
        std::lock_guard lock(mutex_);
        // Unlike Unlock, an unmatched call here is an error, which also keeps the unsigned count
        // from wrapping below zero.
        if (lock2DCount_ == 0)
            return kWasUnlocked;
        --lock2DCount_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetScanline0AndPitch(BYTE** pbScanline0, LONG* plPitch) override {
        if (!pbScanline0 || !plPitch)
            return E_POINTER;
        std::lock_guard lock(mutex_);
        // The pointer is handed out only while a 2D lock is held; this call adds no lock of its
        // own, so it needs no extra Unlock2D.
        if (lock2DCount_ == 0)
            return kWasUnlocked;
        *pbScanline0 = Scanline0();
        *plPitch = SignedPitch();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsContiguousFormat(BOOL* pfIsContiguous) override {
        if (!pfIsContiguous)
            return E_POINTER;
        *pfIsContiguous = IsPacked() ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetContiguousLength(DWORD* pcbLength) override {
        if (!pcbLength)
            return E_POINTER;
        *pcbLength = PackedLength();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContiguousCopyTo(BYTE* pbDestBuffer, DWORD cbDestBuffer) override {
        if (!pbDestBuffer)
            return E_POINTER;
        // A larger destination is accepted, but only the packed length is written to it.
        if (cbDestBuffer < PackedLength())
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        CopyRowsOut(pbDestBuffer);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContiguousCopyFrom(const BYTE* pbSrcBuffer,
                                                 DWORD cbSrcBuffer) override {
        if (!pbSrcBuffer)
            return E_POINTER;
        if (cbSrcBuffer < PackedLength())
            return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        CopyRowsIn(pbSrcBuffer);
        // The copy replaces the whole picture, so all of it counts as valid afterwards.
        currentLength_ = PackedLength();
        return S_OK;
    }

    // IMF2DBuffer2
    HRESULT STDMETHODCALLTYPE Lock2DSize(MF2DBuffer_LockFlags lockFlags, BYTE** ppbScanline0,
                                         LONG* plPitch, BYTE** ppbBufferStart,
                                         DWORD* pcbBufferLength) override {
        if (!ppbScanline0 || !plPitch || !ppbBufferStart || !pcbBufferLength)
            return E_POINTER;
        // The mode is only checked: each of the three accepted values gives the same lock, and
        // nothing stops a reader from writing.
        if (lockFlags != MF2DBuffer_LockFlags_Read && lockFlags != MF2DBuffer_LockFlags_Write &&
            lockFlags != MF2DBuffer_LockFlags_ReadWrite) {
            return E_INVALIDARG;
        }
        if (HRESULT hr = InjectedFault("IMF2DBuffer2::Lock2DSize"); FAILED(hr))
            return hr;
        // The start is the lowest address of the block and the length includes the padding. For a
        // bottom-up picture, scanline 0 therefore lies in the last stored row, not at the start.
        if (HRESULT hr = LockRows(ppbScanline0, plPitch); FAILED(hr))
            return hr;
        *ppbBufferStart = memory_;
        *pcbBufferLength = StoredLength();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Copy2DTo(IMF2DBuffer2* pDestBuffer) override {
        if (!pDestBuffer)
            return E_POINTER;
        DWORD destinationLength = 0;
        if (HRESULT hr = pDestBuffer->GetContiguousLength(&destinationLength); FAILED(hr))
            return hr;
        // Both buffers must agree on the packed length; their pitches and row directions may
        // differ, since the copy goes row by row.
        if (destinationLength != PackedLength())
            return E_INVALIDARG;
        BYTE* scanline0 = nullptr;
        LONG pitch = 0;
        BYTE* start = nullptr;
        DWORD length = 0;
        if (HRESULT hr = pDestBuffer->Lock2DSize(MF2DBuffer_LockFlags_Write, &scanline0, &pitch,
                                                 &start, &length);
            FAILED(hr)) {
            return hr;
        }
        {
            // This buffer's mutex is taken after the destination is locked and released before it
            // is unlocked. Neither mutex is held while waiting for the other, so two buffers
            // copying into each other cannot deadlock.
            std::lock_guard lock(mutex_);
            for (DWORD row = 0; row < layout_.rows; ++row)
                std::memcpy(scanline0 + std::int64_t{pitch} * row, RowAt(row), layout_.rowBytes);
        }
        return pDestBuffer->Unlock2D();
    }

  private:
    friend ComObject;
    ~MediaBuffer2D() {
        // If the buffer is released while Lock still holds a packed copy, the copy is dropped
        // without being written back to the rows.
        FreeBlock(packed_, PackedLength());
        FreeBlock(memory_, StoredLength());
    }

    // True when the stored block already is the packed picture. A row of 1920 bytes at pitch 1920
    // qualifies; a row of 1000 bytes at pitch 1024 does not, nor does a bottom-up picture at any
    // pitch.
    bool IsPacked() const { return pitch_ == layout_.rowBytes && !bottomUp_; }
    DWORD PackedLength() const { return layout_.rowBytes * layout_.rows; }
    DWORD StoredLength() const { return pitch_ * layout_.rows; }
    // The address of the picture's top row, which a bottom-up buffer stores last.
    BYTE* Scanline0() const { return bottomUp_ ? memory_ + pitch_ * (layout_.rows - 1) : memory_; }
    LONG SignedPitch() const {
        return bottomUp_ ? -static_cast<LONG>(pitch_) : static_cast<LONG>(pitch_);
    }
    // Steps from the top row by the signed pitch. With 4 bottom-up rows at pitch 64, row 0 is at
    // offset 192 and row 3 at 192 - 3 * 64 = 0. The 64-bit product keeps the negative step from
    // turning into a large unsigned offset.
    BYTE* RowAt(DWORD row) const { return Scanline0() + std::int64_t{SignedPitch()} * row; }

    // Shared by Lock2D and Lock2DSize. 2D locks nest by count, and each needs its own Unlock2D;
    // they are refused while Lock is held, the counterpart of the check in Lock.
    HRESULT LockRows(BYTE** scanline0, LONG* pitch) {
        std::lock_guard lock(mutex_);
        if (lockCount_ > 0)
            return MF_E_UNEXPECTED;
        ++lock2DCount_;
        *scanline0 = Scanline0();
        *pitch = SignedPitch();
        return S_OK;
    }
    void CopyRowsOut(BYTE* packed) const {
        for (DWORD row = 0; row < layout_.rows; ++row)
            std::memcpy(packed + std::uint64_t{row} * layout_.rowBytes, RowAt(row),
                        layout_.rowBytes);
    }
    void CopyRowsIn(const BYTE* packed) {
        for (DWORD row = 0; row < layout_.rows; ++row)
            std::memcpy(RowAt(row), packed + std::uint64_t{row} * layout_.rowBytes,
                        layout_.rowBytes);
    }

    // Guards the current length, both lock counts, the packed copy's pointer and the row copies
    // made here. It does not cover bytes that callers touch through a locked pointer.
    std::mutex mutex_;
    BYTE* const memory_;
    const PlaneLayout layout_;
    const DWORD pitch_;
    const bool bottomUp_;
    DWORD currentLength_ = 0;
    // At most one of the two counts is above zero, because each kind of lock refuses to start
    // while the other is held.
    unsigned lockCount_ = 0;
    unsigned lock2DCount_ = 0;
    // The packed copy while Lock holds a buffer whose rows are not packed.
    BYTE* packed_ = nullptr;
};

}  // namespace
}  // namespace velmora::kest::portable

extern "C" HRESULT MFCreate2DMediaBuffer(DWORD dwWidth, DWORD dwHeight, DWORD dwFourCC,
                                         BOOL fBottomUp, IMFMediaBuffer** ppBuffer) {
    using namespace velmora::kest::portable;
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    if (HRESULT hr = InjectedFault("MFCreate2DMediaBuffer"); FAILED(hr))
        return hr;
    PlaneLayout layout;
    if (!LayoutOf(dwWidth, dwHeight, dwFourCC, &layout))
        return MF_E_INVALIDMEDIATYPE;
    // Rounds the row length up to a multiple of 64: 1000 becomes 1063 / 64 * 64 = 1024, while 1920
    // stays 1920. Extra pitch is added after the rounding, so any extra makes even an aligned
    // picture unpacked.
    const std::uint64_t aligned =
        (std::uint64_t{layout.rowBytes} + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    const std::uint64_t pitch = aligned + ExtraPitchOf2DBuffers();
    // Padding can push a picture over the limit that its packed size met. The check comes before
    // the pitch is narrowed to DWORD, and lets SignedPitch negate it as a LONG.
    if (pitch * layout.rows > 0x7FFFFFFFu)
        return E_INVALIDARG;
    // Only the RGB formats can be stored bottom-up; for NV12 and YUY2 the request is ignored
    // rather than refused.
    const bool bottomUp = fBottomUp && dwFourCC != kNv12 && dwFourCC != kYuy2;
    auto* memory = static_cast<BYTE*>(AllocateBlock(pitch * layout.rows));
    if (!memory)
        return E_OUTOFMEMORY;
    auto* buffer =
        new (std::nothrow) MediaBuffer2D(memory, layout, static_cast<DWORD>(pitch), bottomUp);
    // No object exists to own the block yet, so it has to be freed here.
    if (!buffer) {
        FreeBlock(memory, pitch * layout.rows);
        return E_OUTOFMEMORY;
    }
    *ppBuffer = static_cast<IMFMediaBuffer*>(buffer);
    return S_OK;
}
