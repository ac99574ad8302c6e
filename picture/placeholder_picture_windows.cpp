// The placeholder picture drawn in software by the Windows Imaging Component, Direct2D and
// DirectWrite.
#include <cstddef>
#include <cstring>

#include "picture/placeholder_picture.h"
#include "picture/placeholder_style.h"
#include "picture/placeholder_target.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {
namespace {

D2D1_COLOR_F ToD2D(PlaceholderColour colour) {
    return D2D1_COLOR_F{colour.red, colour.green, colour.blue, colour.alpha};
}

// Platform objects of one drawing, declared in the order they are made so that leaving the
// scope releases them in reverse: lock, brush, text format, text factory, render target,
// drawing factory, bitmap, imaging factory.
struct DrawingObjects {
    ComPtr<IWICImagingFactory> imagingFactory;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1Factory> drawingFactory;
    ComPtr<ID2D1RenderTarget> renderTarget;
    ComPtr<IDWriteFactory> textFactory;
    ComPtr<IDWriteTextFormat> textFormat;
    ComPtr<ID2D1SolidColorBrush> brush;
    ComPtr<IWICBitmapLock> lock;
};

// Draws into a bitmap held in `objects` and locks it for reading. False when an essential
// step fails; whatever was made so far stays in `objects` for the caller to release.
bool DrawIntoLockedBitmap(DrawingObjects& objects, PictureSize size, BYTE** pixels,
                          UINT* lockStride) {
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IWICImagingFactory), objects.imagingFactory.PutVoid())))
        return false;
    if (FAILED(objects.imagingFactory->CreateBitmap(size.width, size.height,
                                                    GUID_WICPixelFormat32bppPBGRA,
                                                    WICBitmapCacheOnLoad, objects.bitmap.Put())))
        return false;
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 objects.drawingFactory.PutVoid())))
        return false;

    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.type = D2D1_RENDER_TARGET_TYPE_SOFTWARE;
    properties.pixelFormat =
        D2D1_PIXEL_FORMAT{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    // 0 x 0 means the default of 96 DPI, where one device-independent unit is one pixel.
    properties.dpiX = 0.0f;
    properties.dpiY = 0.0f;
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    if (FAILED(objects.drawingFactory->CreateWicBitmapRenderTarget(
            objects.bitmap.Get(), &properties, objects.renderTarget.Put())))
        return false;

    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(objects.textFactory.Put()))))
        return false;
    if (FAILED(objects.textFactory->CreateTextFormat(
            kPlaceholderFontFamily, nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD, DWRITE_FONT_STYLE_NORMAL,
            DWRITE_FONT_STRETCH_NORMAL, PlaceholderFontSize(size.height), kPlaceholderFontLocale,
            objects.textFormat.Put())))
        return false;
    // A format that cannot centre still draws a readable caption.
    (void)objects.textFormat->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    (void)objects.textFormat->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);

    ID2D1RenderTarget* target = objects.renderTarget.Get();
    target->BeginDraw();
    const D2D1_COLOR_F background = ToD2D(kPlaceholderBackground);
    target->Clear(&background);
    // Without a brush the picture is still the background: the caption alone is left out.
    const D2D1_COLOR_F captionColour = ToD2D(kPlaceholderCaptionColour);
    if (SUCCEEDED(target->CreateSolidColorBrush(&captionColour, nullptr, objects.brush.Put()))) {
        const D2D1_RECT_F layout{0.0f, 0.0f, static_cast<float>(size.width),
                                 static_cast<float>(size.height)};
        target->DrawText(kPlaceholderCaption, kPlaceholderCaptionLength, objects.textFormat.Get(),
                         &layout, objects.brush.Get(), D2D1_DRAW_TEXT_OPTIONS_NONE,
                         DWRITE_MEASURING_MODE_NATURAL);
    }
    if (FAILED(target->EndDraw(nullptr, nullptr)))
        return false;

    const WICRect whole{0, 0, static_cast<INT>(size.width), static_cast<INT>(size.height)};
    if (FAILED(objects.bitmap->Lock(&whole, WICBitmapLockRead, objects.lock.Put())))
        return false;
    if (FAILED(objects.lock->GetStride(lockStride)))
        return false;
    UINT bufferSize = 0;
    if (FAILED(objects.lock->GetDataPointer(&bufferSize, pixels)) || *pixels == nullptr)
        return false;
    return true;
}

void CopyOpaque(const BYTE* pixels, UINT lockStride, std::span<std::uint8_t> target,
                std::uint64_t stride, PictureSize size) {
    const std::size_t rowBytes = std::size_t{size.width} * 4;
    for (std::uint32_t row = 0; row < size.height; ++row) {
        std::uint8_t* destination = target.data() + static_cast<std::size_t>(row * stride);
        std::memcpy(destination, pixels + std::size_t{row} * lockStride, rowBytes);
        for (std::size_t alpha = 3; alpha < rowBytes; alpha += 4)
            destination[alpha] = 255;
    }
}

}  // namespace

bool RenderPlaceholder(std::span<std::uint8_t> target, std::uint64_t stride, PictureSize size) {
    if (!PlaceholderTargetAccepted(target, stride, size))
        return false;
    DrawingObjects objects;
    BYTE* pixels = nullptr;
    UINT lockStride = 0;
    if (!DrawIntoLockedBitmap(objects, size, &pixels, &lockStride)) {
        FillPlaceholderFallback(target, stride, size);
        return false;
    }
    CopyOpaque(pixels, lockStride, target, stride, size);
    return true;
}

}  // namespace velmora::kest::camera
