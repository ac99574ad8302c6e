// The names a shared library exports, read from its own tables: the ELF dynamic symbols of
// a file on the portable target, the PE export directory of a loaded module on Windows.
#pragma once

#include <set>
#include <string>

namespace velmora::kest::camera::testing {

#ifdef _WIN32
std::set<std::string> ExportedNames(const void* moduleBase);
#else
std::set<std::string> ExportedNames(const std::string& path);
#endif

}  // namespace velmora::kest::camera::testing
