#include "bench/kestcamsink/private_channel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "channel/frame_channel_layout.h"
#include "platform/portable/object_namespace.h"
#include "platform/portable/testing.h"

namespace velmora::kest::camera {

void UsePrivateChannel() {
    portable::testing::SetObjectNamespace("kest-bench-" + std::to_string(getpid()) + "-");
}

void RemovePrivateChannel() {
    const std::string name = portable::PosixObjectName(kFrameChannelName);
    if (!name.empty())
        shm_unlink(name.c_str());
}

}  // namespace velmora::kest::camera
