#include "tools/kest_host/snapshot_store.h"

#include <algorithm>
#include <string>

#include "tools/kest_host/picture_conversion.h"
#include "tools/kest_host/png_encoder.h"

namespace velmora::kest::camera::host {

bool SnapshotStore::Open(const std::vector<SnapshotRequest>& requests, PictureFormat format,
                         HostFailure& failure) {
    format_ = format;
    const std::size_t pictureBytes = format == PictureFormat::Nv12 ? kNv12Bytes : kRgb32Bytes;
    snapshots_.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        snapshots_[i].sampleIndex = requests[i].sampleIndex;
        if (!snapshots_[i].file.Open(requests[i].path, failure))
            return false;
        snapshots_[i].picture.reserve(pictureBytes);
    }
    return true;
}

void SnapshotStore::Capture(std::uint32_t sampleIndex, std::span<const std::uint8_t> picture) {
    for (Snapshot& snapshot : snapshots_) {
        if (snapshot.sampleIndex != sampleIndex)
            continue;
        snapshot.picture.assign(picture.begin(), picture.end());
        snapshot.captured = true;
    }
}

bool SnapshotStore::WriteAll(HostFailure& failure) {
    std::vector<std::uint8_t> bgr(kBgr24Bytes);
    std::vector<std::uint8_t> png;
    for (Snapshot& snapshot : snapshots_) {
        if (!snapshot.captured) {
            failure = {kExitCallFailed,
                       "no sample arrived for the snapshot \"" + snapshot.file.Path() + "\""};
            return false;
        }
        if (format_ == PictureFormat::Nv12)
            Nv12ToBgr24(snapshot.picture, bgr);
        else
            Rgb32ToBgr24(snapshot.picture, bgr);
        std::string error;
        if (!EncodePng(bgr, kPictureWidth, kPictureHeight, png, error)) {
            failure = {kExitOutput, "encoding \"" + snapshot.file.Path() + "\" failed: " + error};
            return false;
        }
        if (!snapshot.file.Write(png.data(), png.size(), failure) || !snapshot.file.Close(failure))
            return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
