// A bounded wait for something another thread brings about: polls `condition` until it
// holds or `timeout` has passed, and says which.
#pragma once

#include <chrono>
#include <thread>

namespace velmora::kest::testing {

template <class Condition>
bool WaitUntil(Condition condition,
               std::chrono::steady_clock::duration timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace velmora::kest::testing
