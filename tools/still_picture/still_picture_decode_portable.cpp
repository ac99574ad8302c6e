// PNG decoding with libpng; the tools that take JPEG run on Windows only.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tools/still_picture/still_picture.h"

namespace velmora::kest::camera {
namespace {

// Position in the file held in memory; `offset` moves forward as libpng asks for bytes and does
// not pass the size of `file`.
struct Reader {
    std::span<const std::uint8_t> file;
    std::size_t offset = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Since `offset` is at most the size, the subtraction cannot wrap. png_error does not return,
    // so a short file never reaches the copy.
    if (length > reader->file.size() - reader->offset)
        png_error(png, "truncated file");
    std::memcpy(out, reader->file.data() + reader->offset, length);
    reader->offset += length;
}

// Silent: the caller reports one line of its own.
void IgnoreWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler not return; this one jumps back to the setjmp in
// DecodeInto, which then returns false.
void FailOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

class ReadStruct {
  public:
    ReadStruct() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailOnError, IgnoreWarning);
        if (png_ != nullptr)
            info_ = png_create_info_struct(png_);
    }
    // Also runs when only the first struct was created, hence the null passed in place of `info_`.
    ~ReadStruct() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    ReadStruct(const ReadStruct&) = delete;
    ReadStruct& operator=(const ReadStruct&) = delete;

    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// Lays each pixel over black, then makes it opaque, as the PBGRA conversion on Windows does.
void OverBlack(std::vector<std::uint8_t>& bgra) {
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const unsigned alpha = bgra[i + 3];
        // Adding 127 rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        for (std::size_t c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<std::uint8_t>((bgra[i + c] * alpha + 127) / 255);
        bgra[i + 3] = 255;
    }
}

// Kept apart from the objects with destructors: longjmp must not skip any of them.
bool DecodeInto(png_structp png, png_infop info, Reader& reader, StillPicture& picture,
                std::vector<png_bytep>& rows) {
    // Must be set before the first call that can fail, as libpng errors from here on land in this
    // branch.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, &reader, ReadFromMemory);
    // A header with a larger side makes png_read_info fail, before any pixel memory is asked for.
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    // The transformations bring the PNG colour types to 8-bit BGRA: palettes, low bit depths and
    // transparency entries are expanded, 16-bit samples cut to 8, grey spread over three channels.
    // The filler adds an opaque fourth byte where there is no alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below step by width * 4, so any other row size would make libpng write
    // outside its row.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4)
        return false;
    picture.width = width;
    picture.height = height;
    picture.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = picture.bgra.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool DecodeStillPicture(std::span<const std::uint8_t> file, StillFormat format,
                        StillPicture& picture) {
    if (format != StillFormat::Png)
        return false;
    ReadStruct read;
    if (read.Png() == nullptr || read.Info() == nullptr)
        return false;
    Reader reader{file};
    std::vector<png_bytep> rows;
    StillPicture decoded;
    // Decoding goes into a local picture, so a failure leaves the caller's `picture` as it was.
    if (!DecodeInto(read.Png(), read.Info(), reader, decoded, rows))
        return false;
    OverBlack(decoded.bgra);
    picture = std::move(decoded);
    return true;
}

}  // namespace velmora::kest::camera
