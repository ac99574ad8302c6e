// PNG and JPEG decoding with the Windows Imaging Component: Debian has no MinGW build of
// libpng.
#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/still_picture/still_picture.h"

namespace velmora::kest::camera {
namespace {

// COM for this thread, for as long as the decoding lasts.
class ComScope {
  public:
    // A thread that already has COM in this mode yields S_FALSE, which counts as success and must
    // be balanced as well.
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    // RPC_E_CHANGED_MODE is a failure code that took no reference, so it must not be matched by
    // CoUninitialize.
    ~ComScope() {
        if (SUCCEEDED(hr_))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // Another apartment model already set on this thread serves as well.
    bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT hr_;
};

}  // namespace

bool DecodeStillPicture(std::span<const std::uint8_t> file, StillFormat format,
                        StillPicture& picture) {
    // Declared before the interface pointers so that it is destroyed after them; COM has to stay
    // up until they are gone.
    ComScope com;
    // The stream takes its length as a DWORD, so a larger size would be cut short by the cast
    // below.
    if (!com.Usable() || file.size() > MAXDWORD)
        return false;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.PutVoid())))
        return false;
    ComPtr<IWICStream> stream;
    // The stream reads from the caller's buffer without copying it, so `file` must stay valid
    // until decoding ends.
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(file.data()),
                                            static_cast<DWORD>(file.size()))))
        return false;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoder(
            format == StillFormat::Png ? GUID_ContainerFormatPng : GUID_ContainerFormatJpeg,
            nullptr, decoder.Put())) ||
        FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)))
        return false;
    ComPtr<IWICBitmapFrameDecode> frame;
    // Frame 0 is the picture itself; further frames are ignored.
    if (FAILED(decoder->GetFrame(0, frame.Put())))
        return false;
    UINT width = 0;
    UINT height = 0;
    // Checked before the pixel buffer is allocated. With both sides at most 8192 the buffer is at
    // most 8192 * 8192 * 4 = 268435456 bytes, which fits the UINT that CopyPixels takes.
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
        width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    // Premultiplied: transparent parts come out laid over black.
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.Put())) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                     WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)))
        return false;
    StillPicture decoded;
    decoded.width = width;
    decoded.height = height;
    decoded.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
    // The null rectangle asks for the whole picture, and a stride of width * 4 leaves no gap
    // between rows.
    if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(decoded.bgra.size()),
                                     decoded.bgra.data())))
        return false;
    // The colours are already multiplied by alpha, so only the alpha byte changes: 200 at alpha
    // 128 arrives as about 100 and stays so, now opaque.
    for (std::size_t i = 3; i < decoded.bgra.size(); i += 4)
        decoded.bgra[i] = 255;
    // Reached only after every step has succeeded, so a failed decode leaves `picture` untouched.
    picture = std::move(decoded);
    return true;
}

}  // namespace velmora::kest::camera
