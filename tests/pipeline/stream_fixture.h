// A stream built the way its source builds it: a descriptor offering every mode, 1080p60
// NV12 (current) and RGB32 first, and the four device-stream attributes; plus helpers to
// read its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/kest_camera_stream.h"
#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

struct StreamParts {
    // The type of each of kVideoModes, in its order.
    std::vector<ComPtr<IMFMediaType>> types;
    ComPtr<IMFMediaType> nv12;
    ComPtr<IMFMediaType> rgb32;
    ComPtr<IMFStreamDescriptor> descriptor;
    ComPtr<KestCameraStream> stream;
};

// One frame time of the slowest offered mode (30 fps): a request this long after the last
// sample is answered within its call, whatever the mode.
inline constexpr std::uint64_t kFrameTimeNanoseconds = 33'333'300;

// Lets a frame time of the slowest mode pass: the manual clock of the portable layer is moved
// on, and under the system clock (Wine's too) real time is waited for.
void LetAFrameTimePass();

// `makeNv12Current` false leaves the handler without a current type.
HRESULT MakeStream(StreamParts* parts, bool makeNv12Current = true);

// Makes `subtype`'s 1080p60 type the current one.
HRESULT SelectFormat(const StreamParts& parts, REFGUID subtype);
// Makes the type of kVideoModes[index] the current one.
HRESULT SelectMode(const StreamParts& parts, std::size_t index);

// Does to the stream what the source's Shutdown does.
void ShutDownAsTheSourceDoes(KestCameraStream* stream);

// The next queued event, without waiting; null when none is queued.
ComPtr<IMFMediaEvent> NextEvent(IMFMediaEventGenerator* generator);
// The event answering a request just made: queued within the call, or, for a request made
// less than a frame time after the last sample, at the next frame time, which the manual
// clock of the portable layer is moved on to (real time passes under Wine). Null when none
// comes.
ComPtr<IMFMediaEvent> AnswerOf(IMFMediaEventGenerator* generator);
// The types of every queued event, in order, without waiting.
std::vector<MediaEventType> DrainEventTypes(IMFMediaEventGenerator* generator);

// The sample of an MEMediaSample event.
ComPtr<IMFSample> SampleOf(IMFMediaEvent* event);
// The bytes of a sample's single buffer.
std::vector<BYTE> SampleBytes(IMFSample* sample);

}  // namespace velmora::kest::camera::testing
