// The module path a test makes GetModuleFileNameW report instead of the real one.
#pragma once

#include <optional>
#include <string>

namespace velmora::kest::portable {

void SetModulePathOverride(std::optional<std::u16string> path);
std::optional<std::u16string> ModulePathOverride();

}  // namespace velmora::kest::portable
