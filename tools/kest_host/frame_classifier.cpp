/*
 * Tells the kinds of picture apart by comparing bytes with two kept copies: the picture before,
 * and the one last learned as the placeholder.
 */
#include "tools/kest_host/frame_classifier.h"

#include <algorithm>
#include <cstring>

namespace velmora::kest::camera::host {
namespace {

bool SameBytes(std::span<const std::uint8_t> picture, const std::vector<std::uint8_t>& known) {
    return picture.size() == known.size() &&
           std::memcmp(picture.data(), known.data(), known.size()) == 0;
}

void Keep(std::span<const std::uint8_t> picture, std::vector<std::uint8_t>& into) {
    // Same size after the first picture, so no allocation during the run.
    into.resize(picture.size());
    std::copy(picture.begin(), picture.end(), into.begin());
}

}  // namespace

FrameClassifier::FrameClassifier(std::size_t pictureBytes) {
    previous_.reserve(pictureBytes);
    placeholder_.reserve(pictureBytes);
}

FrameKind FrameClassifier::Classify(std::span<const std::uint8_t> picture, bool channelMoved) {
    const bool changed = !hasPrevious_ || !SameBytes(picture, previous_);
    if (changed && !channelMoved) {
        Keep(picture, placeholder_);
        hasPlaceholder_ = true;
    }
    // An unchanged picture equals the kept copy already, so the copying is saved.
    if (changed) {
        Keep(picture, previous_);
        hasPrevious_ = true;
    }
    // Tested before the repeat case: a placeholder received three times in a row counts as three
    // placeholders, not as one and two repeats.
    if (hasPlaceholder_ && SameBytes(picture, placeholder_))
        return FrameKind::Placeholder;
    return changed ? FrameKind::New : FrameKind::Repeated;
}

}  // namespace velmora::kest::camera::host
