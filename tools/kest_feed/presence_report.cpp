/*
 * Turns what two observations say about the channel into a state, and gives text when that state
 * differs from the one before. The first look always differs, since the state starts as Unknown.
 */
#include "tools/kest_feed/presence_report.h"

namespace velmora::kest::camera {

std::string PresenceReport::Look(bool channelThere, bool appReading) {
    State now = State::NoCamera;
    if (channelThere && appReading)
        now = State::AppReading;
    else if (channelThere)
        now = appHasRead_ ? State::AppGone : State::NoAppYet;
    if (now == state_)
        return {};
    state_ = now;
    switch (now) {
        case State::NoCamera:
            // The camera makes its channel the first time an app opens it.
            return "no camera yet: waiting for an app to open Kest Camera";
        case State::NoAppYet:
            return "the camera is there, but no app reads it yet: waiting for one";
        case State::AppReading:
            // Never cleared again: from here on, a channel without a reader is AppGone, even if
            // NoCamera came in between.
            appHasRead_ = true;
            return "an app is reading the frames";
        case State::AppGone:
            return "the app stopped reading the frames: waiting for one to read again";
        case State::Unknown:
            break;
    }
    return {};
}

}  // namespace velmora::kest::camera
