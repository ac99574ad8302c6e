// A folder of its own for each placeholder-file test, and the bytes of a good file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace velmora::kest::camera::testing {

// A picture no drawing makes: every byte differs from its neighbours, alpha too.
std::vector<std::uint8_t> DistinctPicture();

// The whole file holding `picture`, as the format lays it out.
std::vector<std::uint8_t> PlaceholderFileBytes(const std::vector<std::uint8_t>& picture);

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

class PlaceholderFileTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

}  // namespace velmora::kest::camera::testing
