#include "tests/channel_squatting/squatted_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "channel/frame_channel_layout.h"
#include "channel/fresh_header.h"
#include "picture/placeholder_picture.h"

namespace velmora::kest::camera::testing {

Picture PlaceholderPicture() {
    Picture picture(kFrameBytes);
    RenderPlaceholder(picture, kFrameStride, {kFrameWidth, kFrameHeight});
    return picture;
}

void WriteAcceptedChannelWithFrame(std::span<std::uint8_t> section, std::uint8_t fill,
                                   std::uint64_t sequence) {
    auto& header = *reinterpret_cast<FrameChannelHeader*>(section.data());
    WriteFreshHeader(header);
    const std::size_t index = sequence % kChannelSlotCount;
    const std::size_t slot = kChannelHeaderBytes + index * kFrameBytes;
    if (section.size() > slot) {
        const std::size_t bytes = std::min<std::size_t>(kFrameBytes, section.size() - slot);
        std::memset(section.data() + slot, fill, bytes);
    }
    header.slots[index].sequenceWord = sequence * 2;
    header.slots[index].frameStamp = 77;
    header.latestSequence = sequence;
}

HRESULT SquattedStream::Start() {
    HRESULT hr = MakeStream(&parts_);
    if (SUCCEEDED(hr))
        hr = SelectFormat(parts_, MFVideoFormat_RGB32);
    if (SUCCEEDED(hr))
        hr = parts_.stream->SetStreamState(MF_STREAM_STATE_RUNNING);
    // Leftover start events would otherwise be taken for the first request's answer.
    if (SUCCEEDED(hr))
        DrainEventTypes(parts_.stream.Get());
    return hr;
}

SquattedStream::~SquattedStream() {
    if (parts_.stream)
        ShutDownAsTheSourceDoes(parts_.stream.Get());
}

Picture SquattedStream::Request() {
    if (FAILED(parts_.stream->RequestSample(nullptr)))
        return {};
    ComPtr<IMFMediaEvent> event = AnswerOf(parts_.stream.Get());
    // A second queued event also makes the result empty.
    if (!event || NextEvent(parts_.stream.Get()))
        return {};
    ComPtr<IMFSample> sample = SampleOf(event.Get());
    return sample ? SampleBytes(sample.Get()) : Picture();
}

}  // namespace velmora::kest::camera::testing
