// Samples that belong to a pool: when every holder but the pool has let one go, the sample
// tells its home, which keeps it for the next allocation or lets it go.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/portable/mf_sample.h"

namespace velmora::kest::portable {

class SampleHome {
  public:
    // `sample` has only the pool's own reference left, and the home takes it over: it keeps
    // the sample or releases it. `generation` is the one the sample was made for.
    virtual void Returned(IMFSample* sample, std::uint64_t generation) noexcept = 0;

  protected:
    ~SampleHome() = default;
};

// A sample with no buffers whose single reference is the pool's own; "MFCreateSample" for
// fault injection, as the platform's pools make theirs with it.
HRESULT CreatePooledSample(std::shared_ptr<SampleHome> home, std::uint64_t generation,
                           IMFSample** sample);

}  // namespace velmora::kest::portable
