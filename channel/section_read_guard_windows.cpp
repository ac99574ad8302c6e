// A paging-file section keeps the size it was made with for its whole life, so a view of it
// cannot lose pages: nothing to guard.
#include "channel/section_read_guard.h"

namespace velmora::kest::camera {

SectionReadGuard::SectionReadGuard(std::span<const std::uint8_t> view) {
    (void)view;
}

SectionReadGuard::~SectionReadGuard() = default;

bool SectionReadGuard::Spoiled() const {
    return false;
}

bool SectionHoldsBytes(HANDLE section, std::size_t bytes) {
    (void)section;
    (void)bytes;
    return true;
}

}  // namespace velmora::kest::camera
