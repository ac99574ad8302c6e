// Where the stream's samples come from: the allocator the pipeline gave through
// SetDefaultAllocator, whichever of the two allocator interfaces it has, else one of the
// platform's own for system memory. The samples stay the platform's objects, and the
// platform takes each back after its last release. A pool with no free sample costs a plain
// sample of the platform's for that one request: nothing ever waits for a sample.
#pragma once

#include "pipeline/video_format.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera {

class SampleAllocation {
  public:
    // The pool asked for, as the Frame Server sizes its own.
    static constexpr DWORD kInitialSamples = 4;
    static constexpr DWORD kMaximumSamples = 8;

    // Keeps `allocator` for every later sample, initialized at the next Prepare; E_POINTER for
    // null, E_NOINTERFACE, nothing changed, where it is neither kind of allocator.
    HRESULT Provide(IUnknown* allocator);

    // The next Prepare initializes the allocator again, as at a start.
    void Reset() { initializedFor_ = nullptr; }

    // The allocator initialized for `type`, whose mode is `mode`: done once per start and per
    // change of mode. The platform's own allocator is made first when none was provided.
    HRESULT Prepare(IMFMediaType* type, const VideoMode& mode);

    // One sample holding one buffer for `layout`, from the prepared allocator, or from
    // MFCreateSample and MFCreate2DMediaBuffer while its pool is empty.
    HRESULT Allocate(const SampleLayout& layout, ComPtr<IMFSample>* sample,
                     ComPtr<IMFMediaBuffer>* buffer);

  private:
    IMFVideoSampleAllocator* Allocator() const;

    ComPtr<IMFVideoSampleAllocatorEx> pool_;
    ComPtr<IMFVideoCaptureSampleAllocator> capturePool_;
    const VideoMode* initializedFor_ = nullptr;
};

}  // namespace velmora::kest::camera
