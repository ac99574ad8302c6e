#include "tools/kest_pipewire/frame_worker.h"

#include <spa/buffer/meta.h>

#include <algorithm>
#include <utility>

#include "tools/camera_host/sample_request.h"
#include "tools/kest_pipewire/frame_copy.h"
#include "tools/kest_pipewire/i420_conversion.h"
#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {
namespace {

// The picture at the buffer's stride, as the node's format has it (the camera's own bytes,
// or its RGB32 converted to I420), and the chunk and header that describe it; a buffer too
// small for the picture goes out marked corrupted rather than half written.
void FillBuffer(const host::OfferedType& type, spa_video_format format, IMFSample* sample,
                std::span<const std::uint8_t> bytes, std::uint64_t sequence, spa_buffer& buffer) {
    spa_data& data = buffer.datas[0];
    const PictureRows rows = RowsOfType(type);
    std::size_t stride = 0;
    std::size_t written = 0;
    bool copied = false;
    if (data.data != nullptr && data.chunk != nullptr) {
        const std::span<std::uint8_t> destination{static_cast<std::uint8_t*>(data.data),
                                                  data.maxsize};
        if (format == SPA_VIDEO_FORMAT_I420) {
            // The planes lie one after another at the strides the buffers were asked for.
            stride = I420LayoutOf(type.width, type.height).lumaStride;
            copied = ConvertToI420(bytes, rows.sourceStride, type.width, type.height, destination,
                                   written);
        } else {
            stride = DestinationStride(rows, data.chunk->stride);
            copied = CopyRows(rows, bytes, destination, stride, written);
        }
    }
    if (data.chunk != nullptr) {
        data.chunk->offset = 0;
        data.chunk->size = copied ? static_cast<std::uint32_t>(written) : 0;
        data.chunk->stride = static_cast<std::int32_t>(stride);
        data.chunk->flags = copied ? SPA_CHUNK_FLAG_NONE : SPA_CHUNK_FLAG_CORRUPTED;
    }
    auto* header = static_cast<spa_meta_header*>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr) {
        LONGLONG sampleTime = 0;
        header->flags = copied ? 0 : SPA_META_HEADER_FLAG_CORRUPTED;
        header->offset = 0;
        // Sample times count 100 ns units; PipeWire's are nanoseconds.
        header->pts = SUCCEEDED(sample->GetSampleTime(&sampleTime)) ? sampleTime * 100 : -1;
        header->dts_offset = 0;
        header->seq = sequence;
    }
}

}  // namespace

FrameWorker::FrameWorker(host::CameraSession& session, host::EventTally& tally,
                         std::function<void()> wake)
    : session_(session), tally_(tally), wake_(std::move(wake)) {}

FrameWorker::~FrameWorker() {
    Stop();
}

bool FrameWorker::Start(host::HostFailure& failure) {
    const HRESULT hr = MFCreateAttributes(token_.Put(), 0);
    if (FAILED(hr)) {
        failure = host::CallFailed("MFCreateAttributes", hr);
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void FrameWorker::Stop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    if (thread_.joinable())
        thread_.join();
    pending_ = held_ = nullptr;
    filledCount_ = 0;
    token_ = nullptr;
}

void FrameWorker::Want(NodeFormat format, bool streaming) {
    {
        std::lock_guard lock(mutex_);
        wantedType_ = format.type;
        wantedFormat_ = format.format;
        wantStreaming_ = streaming;
    }
    work_.notify_all();
}

void FrameWorker::WantStopped() {
    {
        std::lock_guard lock(mutex_);
        wantStreaming_ = false;
    }
    work_.notify_all();
}

bool FrameWorker::ReadyForBuffer() {
    std::lock_guard lock(mutex_);
    return pending_ == nullptr && state_ != CameraState::Failed;
}

void FrameWorker::Fill(pw_buffer* buffer) {
    {
        std::lock_guard lock(mutex_);
        pending_ = buffer;
    }
    work_.notify_all();
}

std::size_t FrameWorker::TakeFilled(std::span<pw_buffer*, kMaxBuffers> into) {
    std::lock_guard lock(mutex_);
    const std::size_t count = filledCount_;
    std::copy_n(filled_.begin(), count, into.begin());
    filledCount_ = 0;
    return count;
}

void FrameWorker::Withdraw(pw_buffer* buffer) {
    std::unique_lock lock(mutex_);
    if (pending_ == buffer)
        pending_ = nullptr;
    if (held_ == buffer) {
        copied_.wait(lock, [&] { return !copying_; });
        held_ = nullptr;
    }
    const auto end = std::remove(filled_.begin(), filled_.begin() + filledCount_, buffer);
    filledCount_ = static_cast<std::size_t>(end - filled_.begin());
}

std::optional<host::HostFailure> FrameWorker::Failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

bool FrameWorker::Settled() const {
    const bool streaming = state_ == CameraState::Streaming;
    return (!wantStreaming_ || wantedType_ == chosenType_) && wantStreaming_ == streaming;
}

void FrameWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] {
            return quit_ ||
                   (state_ != CameraState::Failed &&
                    (!Settled() || (pending_ != nullptr && state_ == CameraState::Streaming)));
        });
        if (quit_)
            return;
        host::HostFailure failure;
        bool done = true;
        if (!Settled()) {
            const std::optional<std::size_t> type = wantedType_;
            const bool streaming = wantStreaming_;
            lock.unlock();
            done = Apply(type, streaming, failure);
            lock.lock();
        } else {
            held_ = std::exchange(pending_, nullptr);
            pw_buffer* buffer = held_;
            lock.unlock();
            done = MakeFrame(buffer, failure);
            lock.lock();
            copying_ = false;
            if (done && held_ == buffer && filledCount_ < filled_.size())
                filled_[filledCount_++] = buffer;
            held_ = nullptr;
            copied_.notify_all();
        }
        if (!done) {
            state_ = CameraState::Failed;
            failure_ = std::move(failure);
        }
        if (!done || filledCount_ != 0) {
            lock.unlock();
            wake_();
            lock.lock();
        }
    }
}

bool FrameWorker::Apply(std::optional<std::size_t> type, bool streaming,
                        host::HostFailure& failure) {
    // The camera takes a new type only while stopped.
    const bool newType = streaming && type != chosenType_;
    if (session_.IsStreaming() && (newType || !streaming)) {
        if (!session_.StopStreaming(failure))
            return false;
    }
    if (newType) {
        if (!session_.ChooseType(*type, failure))
            return false;
    }
    if (streaming && !session_.IsStreaming() && !session_.StartStreaming(failure))
        return false;
    std::lock_guard lock(mutex_);
    if (newType)
        chosenType_ = type;
    state_ = session_.IsStreaming() ? CameraState::Streaming : CameraState::Stopped;
    return true;
}

bool FrameWorker::MakeFrame(pw_buffer* buffer, host::HostFailure& failure) {
    ComPtr<IMFSample> sample;
    if (!host::RequestOneSample(session_.Stream(), token_.Get(), tally_, sample, failure))
        return false;
    host::SampleBytes bytes;
    if (!bytes.Lock(sample.Get(), failure))
        return false;
    spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
    {
        // PipeWire may have taken the buffer back while the sample was made.
        std::lock_guard lock(mutex_);
        if (held_ != buffer)
            return true;
        copying_ = true;
        // The format belongs to the wanted type; the camera's own is safe for any other.
        format =
            wantedType_ == chosenType_ ? wantedFormat_ : VideoFormatOf(session_.Current().subtype);
    }
    FillBuffer(session_.Current(), format, sample.Get(), bytes.Bytes(), ++frames_, *buffer->buffer);
    return true;
}

}  // namespace velmora::kest::camera::pipewire
