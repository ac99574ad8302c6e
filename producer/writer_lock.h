// The one-writer rule of a camera: a lock that a producer holds for as long as it feeds the
// camera, and that the system frees when the producer dies, however it dies.
#pragma once

#include "platform/api.h"

namespace velmora::kest::camera {

enum class WriterLockResult {
    Taken,
    // Another live producer holds it.
    Busy,
    Failed,
};

class WriterLock {
  public:
    WriterLock() = default;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    ~WriterLock() { Release(); }

    // Without waiting. `channelName` names the camera's channel and `section` is this
    // producer's open handle on it.
    WriterLockResult Take(const WCHAR* channelName, HANDLE section);
    bool Held() const { return holder_ != nullptr; }
    void Release();

  private:
    struct Holder;
    // What keeps the lock; null while none is held.
    Holder* holder_ = nullptr;
};

}  // namespace velmora::kest::camera
