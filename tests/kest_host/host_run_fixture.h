// A test that runs kest-host against the camera library loaded by path: a folder of its own
// for what the run writes, and nothing of another run in the channel. The library holds its
// own copy of the platform layer, so it meets the channel's real name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::kest::camera::testing {

class HostRunFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string File(const std::string& name) const { return (folder_ / name).string(); }

    std::filesystem::path folder_;
};

}  // namespace velmora::kest::camera::testing
