/*
 * Holds what ChildProcess does alike on both platforms: the locked buffer between a reader thread
 * and the owner, and a run to the end built on Start and Wait.
 */
#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {

void ChildProcess::Captured::Append(const char* bytes, std::size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.append(bytes, count);
}

std::string ChildProcess::Captured::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Windows' text mode writes CR LF; a CR of its own is the child's and stays.
    std::string text;
    text.reserve(bytes_.size());
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // CR CR LF becomes CR LF: only the CR directly before the LF goes. Filtering the whole
        // text, not each chunk, catches pairs split between two reads.
        if (!(bytes_[i] == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n'))
            text.push_back(bytes_[i]);
    }
    return text;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     ChildOutput output) {
    ChildResult result;
    ChildProcess child;
    if (!child.Start(program, arguments, output))
        return result;
    result.started = true;
    // Wait joins the readers, so both texts below are complete.
    result.exitCode = child.Wait();
    result.output = child.Output();
    result.errors = child.Errors();
    return result;
}

}  // namespace velmora::kest::camera::testing
