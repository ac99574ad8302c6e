/*
 * Reads back the per-type counts that the inline Count gathers in one map: the count of a single
 * type, or the whole map as a line of text. Describe words each key through EventName, which falls
 * back to the number for a type it has no case for.
 */
#include "tools/camera_host/event_tally.h"

namespace velmora::kest::camera::host {

std::uint64_t EventTally::CountOf(MediaEventType type) const {
    // Uses find because operator[] would add a zero entry, which Describe would then list.
    auto it = counts_.find(type);
    return it == counts_.end() ? 0 : it->second;
}

std::string EventTally::Describe() const {
    std::string text;
    for (const auto& [type, count] : counts_) {
        // The text is empty only before the first entry, so separators fall between entries.
        if (!text.empty())
            text += ", ";
        text += EventName(type) + " " + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

std::string EventName(MediaEventType type) {
    switch (type) {
        case MEError:
            return "MEError";
        case MESourceStarted:
            return "MESourceStarted";
        case MEStreamStarted:
            return "MEStreamStarted";
        case MENewStream:
            return "MENewStream";
        case MEUpdatedStream:
            return "MEUpdatedStream";
        case MESourceStopped:
            return "MESourceStopped";
        case MEStreamStopped:
            return "MEStreamStopped";
        case MEMediaSample:
            return "MEMediaSample";
        default:
            return "event " + std::to_string(static_cast<unsigned long>(type));
    }
}

}  // namespace velmora::kest::camera::host
