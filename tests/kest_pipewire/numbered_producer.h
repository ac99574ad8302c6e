// A producer in the test's own process: numbered frames 1, 2, 3, ... at 60 a second through
// the SDK, and after each the SDK's answer whether a consumer reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "producer/producer_client.h"

namespace velmora::kest::camera::testing {

class NumberedProducer {
  public:
    NumberedProducer() = default;
    NumberedProducer(const NumberedProducer&) = delete;
    NumberedProducer& operator=(const NumberedProducer&) = delete;
    ~NumberedProducer() { Stop(); }

    // `frames` 0: publishes until stopped.
    bool Start(std::uint32_t frames = 0);
    void Stop();

    std::uint32_t Published() const { return published_.load(); }
    bool Finished() const { return finished_.load(); }
    bool ConsumerReads() const { return alive_.load(); }
    bool Failed() const { return failed_.load(); }

  private:
    void Run(std::uint32_t frames);

    ProducerClient client_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> alive_{false};
    std::atomic<std::uint32_t> published_{0};
};

}  // namespace velmora::kest::camera::testing
