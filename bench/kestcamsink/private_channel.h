// The benchmark's frame channel under a name of this process's own, so that no camera or
// other producer meets it. Apart from the benchmark: the platform's declarations and GLib's
// TRUE and FALSE macros do not meet in one file.
#pragma once

namespace velmora::kest::camera {

void UsePrivateChannel();
void RemovePrivateChannel();

}  // namespace velmora::kest::camera
