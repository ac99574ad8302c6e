// A counting proxy around the platform's own video sample allocator, given to a source as
// the Frame Server gives its own: it answers as IMFVideoSampleAllocatorEx or as
// IMFVideoCaptureSampleAllocator, forwards to the platform's allocator, and records every
// initialization and every sample it hands out. It can hand out samples of the platform's
// whose one buffer is a plain memory buffer instead, of the type's length or shorter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

enum class AllocatorKind { SampleAllocatorEx, CaptureSampleAllocator };

enum class AllocatedBuffers {
    Platform,     // the platform allocator's own samples
    PlainMemory,  // MFCreateSample around MFCreateMemoryBuffer of the type's packed length
    TooShort,     // the same, one byte short
};

struct AllocatorRecord {
    struct Initialization {
        GUID subtype{};
        UINT32 width = 0;
        UINT32 height = 0;
        DWORD maximumSamples = 0;
    };
    std::vector<Initialization> initializations;
    unsigned allocations = 0;
    unsigned emptyAnswers = 0;
    // The identity (IUnknown) of every sample handed out; the platform's own stay alive in
    // its pool while the allocator lives, so no other object can take their address.
    std::vector<IUnknown*> handedOut;

    bool HandedOut(IUnknown* sample) const;
};

class CountingAllocator {
  public:
    // A proxy of `kind` around a new allocator of the platform's, or null when that fails.
    static ComPtr<IUnknown> Create(AllocatorKind kind, AllocatedBuffers buffers,
                                   AllocatorRecord** record);
};

}  // namespace velmora::kest::camera::testing
