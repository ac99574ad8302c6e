/*
 * The mutex guards only owner_ and depth_ for a moment; between lock and unlock the hold is just
 * those two fields.
 */
#include "platform/portable/attributes_lock.h"

namespace velmora::kest::portable {

void AttributesLock::lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock hold(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return;
    }
    released_.wait(hold, [this] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
}

bool AttributesLock::unlock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock hold(mutex_);
    if (depth_ == 0 || owner_ != self)
        return false;
    // After two lock calls the first unlock leaves depth 1 and wakes nobody.
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        hold.unlock();
        released_.notify_one();
    }
    return true;
}

}  // namespace velmora::kest::portable
