// A section of the channel's name made before the camera by someone else, the way that
// someone wants it: too small, read-only, with a header of its own, or (portable) owned by
// another user. It keeps its own view, to see what the camera did to the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/api.h"

namespace velmora::kest::camera::testing {

struct SquatterPlan {
    DWORD size;
    bool readOnly = false;
#ifndef _WIN32
    unsigned mode = 0660;  // the object's permission bits; the squatter's own view stays writable
    long owner = -1;       // another owner for the object; -1 keeps this process's user
#endif
};

class Squatter {
  public:
    // Makes the section under the channel's name; Made() says whether that worked.
    explicit Squatter(const SquatterPlan& plan);
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;
    ~Squatter();

    bool Made() const { return base_ != nullptr; }
    // The section's bytes as the squatter sees them: writable unless read-only on Windows,
    // where the squatter cannot write a section it made read-only either.
    std::span<std::uint8_t> Bytes() const { return {base_, size_}; }

  private:
    std::uint8_t* base_ = nullptr;
    std::size_t size_ = 0;
#ifdef _WIN32
    HANDLE handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace velmora::kest::camera::testing
