// The --camera option every tool takes: which of the library's cameras, by its number.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::kest::tools {

// What BadValue says a --camera value has to be.
inline constexpr const char* kCameraNumberWanted = "a camera number from 1 to 8";

// True for a whole number of the cameras' range, written in plain decimal digits.
bool ParseCameraNumber(const std::string& text, std::uint32_t& camera);

}  // namespace velmora::kest::tools
