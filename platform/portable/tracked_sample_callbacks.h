// Whether a test has tracked samples keep their allocator callbacks to themselves (see
// testing::SuppressTrackedSampleCallbacks).
#pragma once

namespace velmora::kest::portable {

bool TrackedSampleCallbacksSuppressed();

}  // namespace velmora::kest::portable
