// Portable: runs a stretch of a test as another user, the way a camera service without
// root would run, and back to root at the end of the scope.
#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace velmora::kest::camera::testing {

inline constexpr uid_t kNobody = 65534;

class EffectiveUser {
  public:
    explicit EffectiveUser(uid_t user) : active_(geteuid() == 0 && seteuid(user) == 0) {}
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;
    ~EffectiveUser() {
        // Cannot fail for a process whose real user is root, which is the only kind that
        // got here with the switch made.
        if (active_ && seteuid(0) != 0)
            return;
    }
    bool Active() const { return active_; }

  private:
    bool active_;
};

}  // namespace velmora::kest::camera::testing
