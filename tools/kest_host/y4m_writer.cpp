#include "tools/kest_host/y4m_writer.h"

#include "tools/kest_host/picture_conversion.h"

namespace velmora::kest::camera::host {
namespace {

constexpr char kFrameMarker[] = "FRAME\n";

}  // namespace

std::uint64_t Y4mFileBytes(std::uint32_t frames) {
    const std::uint64_t frameBytes = sizeof kFrameMarker - 1 + kLumaBytes + 2 * kChromaPlaneBytes;
    return sizeof kY4mHeader - 1 + frames * frameBytes;
}

Y4mWriter::Y4mWriter(OutputFile& file, PictureFormat format)
    : file_(file),
      format_(format),
      luma_(format == PictureFormat::Rgb32 ? kLumaBytes : 0),
      cb_(kChromaPlaneBytes),
      cr_(kChromaPlaneBytes) {}

bool Y4mWriter::WriteHeader(HostFailure& failure) {
    return file_.Write(kY4mHeader, sizeof kY4mHeader - 1, failure);
}

bool Y4mWriter::WriteFrame(std::span<const std::uint8_t> picture, HostFailure& failure) {
    std::span<const std::uint8_t> luma;
    if (format_ == PictureFormat::Nv12) {
        luma = picture.first(kLumaBytes);
        DeinterleaveChroma(picture.subspan(kLumaBytes, 2 * kChromaPlaneBytes), cb_, cr_);
    } else {
        Rgb32ToPlanes(picture, luma_, cb_, cr_);
        luma = luma_;
    }
    return file_.Write(kFrameMarker, sizeof kFrameMarker - 1, failure) &&
           file_.Write(luma.data(), luma.size(), failure) &&
           file_.Write(cb_.data(), cb_.size(), failure) &&
           file_.Write(cr_.data(), cr_.size(), failure);
}

}  // namespace velmora::kest::camera::host
