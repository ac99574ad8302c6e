/*
 * Runs a tool through RunChild with its two streams merged, and reads files back as raw bytes; one
 * that cannot be opened reads as empty.
 */
#include "tests/kest_host/tool_process.h"

#include <fstream>
#include <sstream>

namespace velmora::kest::camera::testing {

ChildResult RunTool(const std::string& program, const std::vector<std::string>& arguments) {
    return RunChild(program, arguments, ChildOutput::Merged);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace velmora::kest::camera::testing
