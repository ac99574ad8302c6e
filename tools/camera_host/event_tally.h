// How many events of each type the host collected, for the summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/api.h"

namespace velmora::kest::camera::host {

class EventTally {
  public:
    void Count(MediaEventType type) { ++counts_[type]; }
    std::uint64_t CountOf(MediaEventType type) const;
    // "MENewStream 1, MESourceStarted 1, ..." in the order of the event numbers.
    std::string Describe() const;

  private:
    std::map<MediaEventType, std::uint64_t> counts_;
};

// The platform's name of an event type, or its number.
std::string EventName(MediaEventType type);

}  // namespace velmora::kest::camera::host
