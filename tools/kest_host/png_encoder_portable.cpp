/*
 * Encodes a picture as PNG with libpng's simplified interface, in two passes over the same image
 * description: one to learn the size, one to fill the buffer. The wrapper class frees whatever
 * libpng attached to the image on every way out.
 */
#include <png.h>

#include "tools/kest_host/png_encoder.h"

namespace velmora::kest::camera::host {
namespace {

// libpng's simplified interface reports through the image, never by a long jump.
class PngImage {
  public:
    PngImage(std::uint32_t width, std::uint32_t height) {
        // libpng checks the version, and needs the rest of the structure zeroed, which the
        // member's initializer does.
        image_.version = PNG_IMAGE_VERSION;
        image_.width = width;
        image_.height = height;
        image_.format = PNG_FORMAT_BGR;
    }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&image_); }
    png_image* Get() { return &image_; }

  private:
    png_image image_{};
};

}  // namespace

bool EncodePng(std::span<const std::uint8_t> bgr, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& png, std::string& error) {
    const png_int_32 stride = static_cast<png_int_32>(width * 3);
    if (bgr.size() < std::size_t{width} * height * 3) {
        error = "the picture is smaller than its size";
        return false;
    }
    PngImage image(width, height);
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the bytes needed in `size`. The positive stride means
    // that the top row comes first.
    if (!png_image_write_to_memory(image.Get(), nullptr, &size, 0, bgr.data(), stride, nullptr)) {
        // The text lives inside the image, so it is copied out before the wrapper goes away.
        error = image.Get()->message;
        return false;
    }
    png.resize(size);
    if (!png_image_write_to_memory(image.Get(), png.data(), &size, 0, bgr.data(), stride,
                                   nullptr)) {
        error = image.Get()->message;
        return false;
    }
    // The second call sets `size` to the bytes really written.
    png.resize(size);
    return true;
}

}  // namespace velmora::kest::camera::host
