#include "bench/support/private_channels.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "bench/support/run_benchmarks.h"
#include "channel/camera_channel_name.h"
#include "platform/portable/object_namespace.h"
#include "platform/portable/testing.h"

namespace velmora::kest::bench {

int RunOnPrivateChannels(int argc, char** argv, std::vector<RatioCounter> ratios,
                         std::uint32_t cameras) {
    portable::testing::SetObjectNamespace("kest-bench-" + std::to_string(getpid()) + "-");
    const int status = RunBenchmarks(argc, argv, std::move(ratios));
    for (std::uint32_t number = 1; number <= cameras; ++number) {
        const std::string name = portable::PosixObjectName(camera::CameraChannelName(number));
        if (!name.empty())
            shm_unlink(name.c_str());
    }
    return status;
}

}  // namespace velmora::kest::bench
