/*
 * Requests the run's samples one after another at the mode's rate and passes each picture to the
 * classifier, the snapshots and, if there is one, the video. Two readings of the channel's
 * sequence enclose each request, and from them the loop derives whether the camera could have
 * taken a new frame. The first failure ends the run, with the results so far left in the objects
 * the context points to.
 */
#include "tools/kest_host/drive_loop.h"

#include <span>

#include "platform/com_ptr.h"
#include "tools/camera_host/sample_request.h"
#include "tools/kest_host/request_pacer.h"

namespace velmora::kest::camera::host {
namespace {

bool ReceivePicture(const DriveContext& context, std::uint32_t index, IMFSample* sample,
                    bool channelMoved, HostFailure& failure) {
    // The picture below is a view into the locked bytes, so the lock has to outlive its last use.
    SampleBytes lock;
    if (!lock.Lock(sample, failure))
        return false;
    const std::size_t expected = PictureBytes(context.mode);
    std::span<const std::uint8_t> picture = lock.Bytes();
    // Checked before anything is counted or stored, so a sample of the wrong size ends the run
    // without entering the totals.
    if (picture.size() != expected) {
        failure = {kExitCallFailed, "sample " + std::to_string(index) + " holds " +
                                        std::to_string(picture.size()) + " bytes, not " +
                                        std::to_string(expected)};
        return false;
    }

    FrameCounts& counts = *context.counts;
    ++counts.samples;
    switch (context.classifier->Classify(picture, channelMoved)) {
        case FrameKind::New:
            ++counts.newFrames;
            break;
        case FrameKind::Placeholder:
            ++counts.placeholderFrames;
            break;
        case FrameKind::Repeated:
            ++counts.repeatedFrames;
            break;
    }
    context.snapshots->Capture(index, picture);
    return context.video == nullptr || context.video->WriteFrame(picture, failure);
}

}  // namespace

bool DriveSamples(const DriveContext& context, HostFailure& failure) {
    // The Frame Server passes a token with each request; the sample must carry it back.
    ComPtr<IMFAttributes> token;
    HRESULT hr = MFCreateAttributes(token.Put(), 0);
    if (FAILED(hr)) {
        failure = CallFailed("MFCreateAttributes", hr);
        return false;
    }
    const bool watched = context.channel->IsWatching();
    std::uint64_t previousBefore = 0;
    const RequestPacer pacer(RequestPacer::Clock::now(), context.mode.framesPerSecond);

    for (std::uint32_t index = 0; index < context.sampleCount; ++index) {
        pacer.WaitFor(index);
        const std::uint64_t sequenceBefore = context.channel->LatestSequence();
        const auto started = RequestPacer::Clock::now();
        ComPtr<IMFSample> sample;
        if (!RequestOneSample(context.stream, token.Get(), *context.events, sample, failure))
            return false;
        const auto finished = RequestPacer::Clock::now();
        const std::uint64_t sequenceAfter = context.channel->LatestSequence();
        // Lateness is judged by when the request started, not by how long the camera took to
        // answer it.
        context.requests->Record(
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(finished - started).count()),
            pacer.IsLate(pacer.Deadline(index), started));

        // The camera read the sequence between the two looks of this request; when it is
        // still the value seen before the previous request, nothing new could be taken.
        // Without a watch only the first picture is known to be the placeholder.
        const bool channelMoved =
            watched ? (index == 0 ? sequenceAfter != 0 : sequenceAfter != previousBefore)
                    : index != 0;
        // The earlier reading is kept because a frame published during the request may have come
        // too late for it. With 7 before and 8 after, the next request still compares 8 with 7 and
        // counts as moved; only the one after that, comparing 8 with 8, does not.
        previousBefore = sequenceBefore;

        if (!ReceivePicture(context, index, sample.Get(), channelMoved, failure))
            return false;
        context.progress->Update(*context.counts, context.requests->LateCount());
    }
    return true;
}

}  // namespace velmora::kest::camera::host
