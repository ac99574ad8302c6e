// One sample asked for as the Frame Server asks: RequestSample with a token, the answering
// MEMediaSample collected with GetEvent, and the token checked on the sample.
#pragma once

#include <cstdint>
#include <span>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tools/camera_host/event_tally.h"
#include "tools/camera_host/host_failure.h"

namespace velmora::kest::camera::host {

bool RequestOneSample(IMFMediaStream* stream, IUnknown* token, EventTally& tally,
                      ComPtr<IMFSample>& sample, HostFailure& failure);

// A sample's bytes in one piece, locked for as long as this object lives.
class SampleBytes {
  public:
    SampleBytes() = default;
    SampleBytes(const SampleBytes&) = delete;
    SampleBytes& operator=(const SampleBytes&) = delete;
    ~SampleBytes();

    bool Lock(IMFSample* sample, HostFailure& failure);
    std::span<const std::uint8_t> Bytes() const { return {data_, length_}; }

  private:
    ComPtr<IMFMediaBuffer> buffer_;
    BYTE* data_ = nullptr;
    DWORD length_ = 0;
};

}  // namespace velmora::kest::camera::host
