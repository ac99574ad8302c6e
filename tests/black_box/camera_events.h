// Reading the camera's events and samples the way its client does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"

namespace velmora::kest::camera::testing {

// Takes the next event, without waiting or, `awaited`, once one comes: it must be of type
// `expected` with status S_OK. With `object`, the event's value must be an object, which is
// handed back.
::testing::AssertionResult TakeEvent(IMFMediaEventGenerator* generator, MediaEventType expected,
                                     ComPtr<IUnknown>* object = nullptr, bool awaited = false);

// One RequestSample and the MEMediaSample it queues, within the call or at the next frame
// time: the sample's payload, after checking
// its duration and that its time does not go back behind `lastSampleTime`. With `kept`, the
// sample itself is handed back as well.
::testing::AssertionResult RequestOneSample(IMFMediaStream* stream, LONGLONG& lastSampleTime,
                                            std::vector<std::uint8_t>& bytes,
                                            ComPtr<IMFSample>* kept = nullptr);

// The stream descriptor's offered type of `subtype` made current.
::testing::AssertionResult SelectFormat(IMFMediaTypeHandler* handler, REFGUID subtype);

}  // namespace velmora::kest::camera::testing
