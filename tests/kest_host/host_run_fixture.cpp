/*
 * Clears the default channel and camera 2's around each test and gives it a temporary folder,
 * whose suite name and process number keep parallel runs apart.
 */
#include "tests/kest_host/host_run_fixture.h"

#include "channel/camera_channel_name.h"

#include "tests/support/object_names.h"

namespace velmora::kest::camera::testing {

void HostRunFixture::SetUp() {
    RemoveRealChannel();
    RemoveRealChannel(CameraChannelName(2));
    const std::string suite =
        ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    folder_ = std::filesystem::temp_directory_path() /
              ("kest-" + suite + "-" + std::to_string(ProcessId()));
    std::filesystem::create_directories(folder_);
}

void HostRunFixture::TearDown() {
    RemoveRealChannel();
    RemoveRealChannel(CameraChannelName(2));
    // With an error code, remove_all does not throw when the folder cannot be removed.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

}  // namespace velmora::kest::camera::testing
