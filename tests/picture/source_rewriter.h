// A thread that keeps rewriting a source picture while a pass reads it, as the producer's
// process may rewrite the channel under the camera: every 61st byte, to values that keep
// changing, until the rewriter goes (also when a failed assertion leaves the test early).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

namespace velmora::kest::testing {

class SourceRewriter {
  public:
    explicit SourceRewriter(std::span<std::uint8_t> bytes)
        : thread_([this, bytes] { Rewrite(bytes); }) {}
    ~SourceRewriter() {
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }
    SourceRewriter(const SourceRewriter&) = delete;
    SourceRewriter& operator=(const SourceRewriter&) = delete;

  private:
    void Rewrite(std::span<std::uint8_t> bytes) {
        std::uint32_t value = 1;
        while (!stop_.load(std::memory_order_relaxed)) {
            for (std::size_t i = 0; i < bytes.size(); i += 61) {
                std::atomic_ref<std::uint8_t>(bytes[i]).store(static_cast<std::uint8_t>(value),
                                                              std::memory_order_relaxed);
            }
            value = value * 1103515245u + 12345u;
        }
    }

    std::atomic<bool> stop_{false};
    // Last, so that it starts once the flag it reads exists.
    std::thread thread_;
};

}  // namespace velmora::kest::testing
