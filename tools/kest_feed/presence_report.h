// What kest-feed tells the user about who is on the other side of the frame channel: a
// line for each change, so that a camera that is missing, an app that has not come yet and
// an app that went away each read differently.
#pragma once

#include <string>

namespace velmora::kest::camera {

class PresenceReport {
  public:
    // What a look at the channel found: whether it exists, and whether a consumer's
    // heartbeat is fresh. The line to print when that differs from the last look, else "".
    std::string Look(bool channelThere, bool appReading);

    // Whether an app has read at any look so far.
    bool AppHasRead() const { return appHasRead_; }

  private:
    enum class State { Unknown, NoCamera, NoAppYet, AppReading, AppGone };

    State state_ = State::Unknown;
    bool appHasRead_ = false;
};

}  // namespace velmora::kest::camera
