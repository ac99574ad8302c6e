// A small named section through which a stress test tells its producer process when to
// stop, and the producer tells the number of the last frame it published and when it is
// inside a slot write of its own.
#pragma once

#include <cstdint>
#include <string>

#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"
#include "platform/api.h"

namespace velmora::kest::camera::testing {

class StressControl {
  public:
    // The test makes the section; the producer opens it by the name it was given.
    bool Create(const std::string& name);
    bool Open(const std::string& name);

    void RequestStop();
    bool StopRequested() const;
    void NotePublished(std::uint64_t frames);
    std::uint64_t Published() const;
    void NoteInsideSlotWrite(std::uint64_t frame);
    std::uint64_t InsideSlotWrite() const;
    // Back to the state of a fresh section, for the next producer.
    void Clear();

  private:
    struct Block {
        std::uint64_t stop;
        std::uint64_t published;
        std::uint64_t insideSlotWrite;
    };
    bool Map(HANDLE handle);
    Block* block_ = nullptr;
    MappingHandle handle_;
    MappedView view_;
};

}  // namespace velmora::kest::camera::testing
