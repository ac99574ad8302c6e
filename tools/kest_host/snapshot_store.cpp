/*
 * Keeps chosen pictures in memory during a run and turns them into PNG files afterwards. Open must
 * come first, as it fixes the mode and prepares a file and a buffer per request; Capture then
 * copies matching samples, and WriteAll converts, encodes and closes. The slow work and its
 * failures thus fall after the last sample.
 */
#include "tools/kest_host/snapshot_store.h"

#include <algorithm>
#include <string>

#include "tools/kest_host/picture_conversion.h"
#include "tools/kest_host/png_encoder.h"

namespace velmora::kest::camera::host {

bool SnapshotStore::Open(const std::vector<SnapshotRequest>& requests, const HostMode& mode,
                         HostFailure& failure) {
    mode_ = mode;
    const std::size_t pictureBytes = PictureBytes(mode);
    snapshots_.resize(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        snapshots_[i].sampleIndex = requests[i].sampleIndex;
        if (!snapshots_[i].file.Open(requests[i].path, failure))
            return false;
        // Reserved now so that Capture copies a picture of this size without allocating during the
        // run.
        snapshots_[i].picture.reserve(pictureBytes);
    }
    return true;
}

void SnapshotStore::Capture(std::uint32_t sampleIndex, std::span<const std::uint8_t> picture) {
    // The search does not stop at the first match, because two requests may name the same sample;
    // each then gets its own copy.
    for (Snapshot& snapshot : snapshots_) {
        if (snapshot.sampleIndex != sampleIndex)
            continue;
        snapshot.picture.assign(picture.begin(), picture.end());
        snapshot.captured = true;
    }
}

bool SnapshotStore::WriteAll(HostFailure& failure) {
    // Both buffers are shared by all snapshots, which have the same mode and so the same size.
    std::vector<std::uint8_t> bgr(std::size_t{mode_.width} * mode_.height * 3);
    std::vector<std::uint8_t> png;
    for (Snapshot& snapshot : snapshots_) {
        // A run that ended before the requested sample counts as a failed call, not as an output
        // error. Any failure ends the loop: earlier snapshots are already complete, while later
        // files stay empty.
        if (!snapshot.captured) {
            failure = {kExitCallFailed,
                       "no sample arrived for the snapshot \"" + snapshot.file.Path() + "\""};
            return false;
        }
        switch (mode_.format) {
            case PictureFormat::Nv12:
                Nv12ToBgr24(snapshot.picture, mode_.width, mode_.height, bgr);
                break;
            case PictureFormat::Yuy2:
                Yuy2ToBgr24(snapshot.picture, mode_.width, mode_.height, bgr);
                break;
            case PictureFormat::Rgb32:
                Rgb32ToBgr24(snapshot.picture, mode_.width, mode_.height, bgr);
                break;
        }
        std::string error;
        if (!EncodePng(bgr, mode_.width, mode_.height, png, error)) {
            failure = {kExitOutput, "encoding \"" + snapshot.file.Path() + "\" failed: " + error};
            return false;
        }
        // Closing here reports a failed flush, which the destructor would swallow. It also means
        // that WriteAll works once per Open.
        if (!snapshot.file.Write(png.data(), png.size(), failure) || !snapshot.file.Close(failure))
            return false;
    }
    return true;
}

}  // namespace velmora::kest::camera::host
