/*
 * Writes camera pictures as an uncompressed YUV4MPEG2 video: one text header, then for each frame
 * a marker and the luma, Cb and Cr planes. The header must be written once before the first frame.
 * The mode decides the chroma layout, and the header, the size estimate and the plane buffers all
 * have to agree on it.
 */
#include "tools/kest_host/y4m_writer.h"

#include "tools/kest_host/picture_conversion.h"

namespace velmora::kest::camera::host {
namespace {

constexpr char kFrameMarker[] = "FRAME\n";

std::size_t LumaBytes(const HostMode& mode) {
    return std::size_t{mode.width} * mode.height;
}

std::size_t ChromaPlaneBytes(const HostMode& mode) {
    // YUY2 keeps chroma on every row, the other formats on every second one: at 1920x1080 a plane
    // has 960 * 1080 = 1036800 bytes or 960 * 540 = 518400.
    const std::size_t rows = mode.format == PictureFormat::Yuy2 ? mode.height : mode.height / 2;
    return std::size_t{mode.width / 2} * rows;
}

}  // namespace

std::string Y4mHeader(const HostMode& mode) {
    // The tags say progressive frames with square pixels. C420jpeg puts chroma in the middle of
    // each 2x2 block, which fits the average taken for 32-bit pixels.
    return "YUV4MPEG2 W" + std::to_string(mode.width) + " H" + std::to_string(mode.height) + " F" +
           std::to_string(mode.framesPerSecond) + ":1 Ip A1:1 " +
           (mode.format == PictureFormat::Yuy2 ? "C422" : "C420jpeg") + " XCOLORRANGE=LIMITED\n";
}

std::uint64_t Y4mFileBytes(std::uint32_t frames, const HostMode& mode) {
    // The array size counts the terminating zero, which is not written, so the marker takes 6
    // bytes. An NV12 frame of 1920x1080 takes 6 + 2073600 + 2 * 518400 = 3110406.
    const std::uint64_t frameBytes =
        sizeof kFrameMarker - 1 + LumaBytes(mode) + 2 * ChromaPlaneBytes(mode);
    return Y4mHeader(mode).size() + frames * frameBytes;
}

// The file stays the caller's: it must be open before the header is written, outlive the writer
// and be closed by the caller. NV12 needs no luma buffer.
Y4mWriter::Y4mWriter(OutputFile& file, const HostMode& mode)
    : file_(file),
      mode_(mode),
      luma_(mode.format == PictureFormat::Nv12 ? 0 : LumaBytes(mode)),
      cb_(ChromaPlaneBytes(mode)),
      cr_(ChromaPlaneBytes(mode)) {}

bool Y4mWriter::WriteHeader(HostFailure& failure) {
    const std::string header = Y4mHeader(mode_);
    return file_.Write(header.data(), header.size(), failure);
}

bool Y4mWriter::WriteFrame(std::span<const std::uint8_t> picture, HostFailure& failure) {
    std::span<const std::uint8_t> luma = luma_;
    switch (mode_.format) {
        case PictureFormat::Nv12:
            // NV12 luma is already a plane and is written straight from the picture. The picture
            // must be complete, since first and subspan require the bytes to exist.
            luma = picture.first(LumaBytes(mode_));
            DeinterleaveChroma(picture.subspan(luma.size(), 2 * cb_.size()), cb_, cr_);
            break;
        case PictureFormat::Yuy2:
            Yuy2ToPlanes(picture, luma_, cb_, cr_);
            break;
        case PictureFormat::Rgb32:
            Rgb32ToPlanes(picture, mode_.width, mode_.height, luma_, cb_, cr_);
            break;
    }
    // The order of the planes is fixed by the format. A failed write skips the rest, which leaves
    // a partial frame at the end of the file.
    return file_.Write(kFrameMarker, sizeof kFrameMarker - 1, failure) &&
           file_.Write(luma.data(), luma.size(), failure) &&
           file_.Write(cb_.data(), cb_.size(), failure) &&
           file_.Write(cr_.data(), cr_.size(), failure);
}

}  // namespace velmora::kest::camera::host
