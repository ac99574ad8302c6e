/*
 * Encodes a picture as PNG with the Windows Imaging Component into a memory stream, then copies
 * the stream into the caller's vector. The calls follow the order WIC demands: encoder, frame,
 * size, pixel format, pixels, and then the commits. Each step goes through one check that names
 * the failing method, and the first failure ends the encoding. COM must already be initialized, as
 * nothing here does it.
 */
#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/host_failure.h"
#include "tools/kest_host/png_encoder.h"

namespace velmora::kest::camera::host {
namespace {

// Any success code passes, S_FALSE included. Callers chain checks with ||, so the error names the
// first method that failed and later ones are not called.
bool Check(HRESULT hr, const char* method, std::string& error) {
    if (SUCCEEDED(hr))
        return true;
    error = std::string(method) + " failed: " + HresultHex(hr);
    return false;
}

}  // namespace

bool EncodePng(std::span<const std::uint8_t> bgr, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& png, std::string& error) {
    const UINT stride = width * 3;
    const UINT size = stride * height;
    if (bgr.size() < size) {
        error = "the picture is smaller than its size";
        return false;
    }
    ComPtr<IWICImagingFactory> factory;
    if (!Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, factory.PutVoid()),
               "CoCreateInstance(WICImagingFactory)", error))
        return false;
    ComPtr<IStream> stream;
    // TRUE hands the memory block to the stream, which frees it on its last release.
    if (!Check(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), "CreateStreamOnHGlobal", error))
        return false;
    ComPtr<IWICBitmapEncoder> encoder;
    if (!Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put()),
               "IWICImagingFactory::CreateEncoder", error) ||
        !Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache),
               "IWICBitmapEncoder::Initialize", error))
        return false;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> properties;
    if (!Check(encoder->CreateNewFrame(frame.Put(), properties.Put()),
               "IWICBitmapEncoder::CreateNewFrame", error) ||
        !Check(frame->Initialize(properties.Get()), "IWICBitmapFrameEncode::Initialize", error) ||
        !Check(frame->SetSize(width, height), "IWICBitmapFrameEncode::SetSize", error))
        return false;
    // SetPixelFormat writes back the format the encoder will really use, which may differ from the
    // one asked for while the call succeeds. Without the comparison below, the bytes could be read
    // as another layout.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (!Check(frame->SetPixelFormat(&format), "IWICBitmapFrameEncode::SetPixelFormat", error))
        return false;
    if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        error = "the PNG encoder does not take 24-bit BGR pixels";
        return false;
    }
    // WritePixels takes a non-const pointer but only reads the pixels, hence the cast.
    if (!Check(frame->WritePixels(height, stride, size, const_cast<BYTE*>(bgr.data())),
               "IWICBitmapFrameEncode::WritePixels", error) ||
        !Check(frame->Commit(), "IWICBitmapFrameEncode::Commit", error) ||
        !Check(encoder->Commit(), "IWICBitmapEncoder::Commit", error))
        return false;

    STATSTG status{};
    // STATFLAG_NONAME spares a name string that the caller would have to free.
    if (!Check(stream->Stat(&status, STATFLAG_NONAME), "IStream::Stat", error))
        return false;
    png.resize(static_cast<std::size_t>(status.cbSize.QuadPart));
    LARGE_INTEGER origin{};
    // The stream has one position for reading and writing, so it must go back to the start before
    // the read.
    if (!Check(stream->Seek(origin, STREAM_SEEK_SET, nullptr), "IStream::Seek", error))
        return false;
    ULONG read = 0;
    if (!Check(stream->Read(png.data(), static_cast<ULONG>(png.size()), &read), "IStream::Read",
               error))
        return false;
    // The vector ends up with the bytes actually read, should they be fewer than reported.
    png.resize(read);
    return true;
}

}  // namespace velmora::kest::camera::host
