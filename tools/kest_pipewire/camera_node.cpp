#include "tools/kest_pipewire/camera_node.h"

#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <array>
#include <cerrno>
#include <vector>

#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {
namespace {

constexpr std::size_t kPodBytes = 8192;

// Every format of the node, or, while a consumer has one, that one alone: one camera, one
// format, so that a second consumer is linked at it or refused.
std::vector<const spa_pod*> FormatParams(spa_pod_builder& builder,
                                         const std::vector<NodeFormat>& formats,
                                         const std::vector<host::OfferedType>& offered,
                                         std::optional<std::size_t> only) {
    std::vector<const spa_pod*> params;
    for (std::size_t index = 0; index < formats.size(); ++index)
        if (!only || *only == index)
            params.push_back(
                FormatParam(builder, offered[formats[index].type], formats[index].format));
    return params;
}

}  // namespace

CameraNode::CameraNode(host::CameraSession& session, host::EventTally& tally, pw_main_loop* quit)
    : session_(session),
      quit_(quit),
      worker_(session, tally, [this] { pw_loop_signal_event(loop_, workerWake_); }) {}

CameraNode::~CameraNode() {
    Destroy();
}

// Callbacks cannot return an error, so they report here. The first failure is kept because later
// ones are often its consequences. Quitting only makes the loop return once the callback is done,
// so nothing is destroyed underneath it.
void CameraNode::Fail(host::HostFailure failure) {
    if (!failure_)
        failure_ = std::move(failure);
    pw_main_loop_quit(quit_);
}

bool CameraNode::Create(pw_core* core, const std::string& nodeName, const std::string& description,
                        host::HostFailure& failure) {
    core_ = core;
    nodeName_ = nodeName;
    description_ = description;
    loop_ = pw_main_loop_get_loop(quit_);
    timer_ = pw_loop_add_timer(loop_, &CameraNode::OnTimer, this);
    workerWake_ = pw_loop_add_event(loop_, &CameraNode::OnWorkerWake, this);
    renew_ = pw_loop_add_event(loop_, &CameraNode::OnRenew, this);
    formats_ = NodeFormatsOf(session_.Offered());
    if (timer_ == nullptr || workerWake_ == nullptr || renew_ == nullptr) {
        failure = {host::kExitCallFailed, "cannot make the frame timer on PipeWire's loop"};
        return false;
    }
    if (!worker_.Start(failure))
        return false;
    if (!links_.Watch(
            core, [this] { LastLinkGone(); }, failure))
        return false;
    return Connect(failure);
}

bool CameraNode::Connect(host::HostFailure& failure) {
    pw_properties* properties = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, nodeName_.c_str(),
        PW_KEY_NODE_DESCRIPTION, description_.c_str(), PW_KEY_NODE_DRIVER, "true", nullptr);
    stream_ = pw_stream_new(core_, nodeName_.c_str(), properties);
    if (stream_ == nullptr) {
        failure = {host::kExitCallFailed,
                   std::string("cannot make the PipeWire stream: ") + spa_strerror(-errno)};
        return false;
    }
    static const pw_stream_events events = [] {
        pw_stream_events table{};
        table.version = PW_VERSION_STREAM_EVENTS;
        table.state_changed = &CameraNode::OnStateChanged;
        table.param_changed = &CameraNode::OnParamChanged;
        table.remove_buffer = &CameraNode::OnRemoveBuffer;
        table.process = &CameraNode::OnProcess;
        return table;
    }();
    pw_stream_add_listener(stream_, &streamListener_, &events, this);

    std::vector<std::uint8_t> podMemory(kPodBytes);
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podMemory.data(), kPodBytes);
    std::vector<const spa_pod*> formats =
        FormatParams(builder, formats_, session_.Offered(), std::nullopt);
    if (formats.empty()) {
        failure = {host::kExitCallFailed, "the camera offers no format PipeWire carries"};
        return false;
    }
    const int result = pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
        formats.data(), static_cast<std::uint32_t>(formats.size()));
    if (result < 0) {
        failure = {host::kExitCallFailed,
                   std::string("cannot connect the camera's stream: ") + spa_strerror(result)};
        return false;
    }
    return true;
}

void CameraNode::Destroy() {
    destroying_ = true;
    // The worker first: once it has ended nothing writes into the stream's buffers or
    // signals the loop.
    worker_.Stop();
    links_.Stop();
    for (spa_source** source : {&timer_, &workerWake_, &renew_}) {
        if (*source != nullptr) {
            pw_loop_destroy_source(loop_, *source);
            *source = nullptr;
        }
    }
    if (stream_ != nullptr) {
        spa_hook_remove(&streamListener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
}

void CameraNode::OnStateChanged(void* data, pw_stream_state, pw_stream_state state,
                                const char* error) {
    auto* node = static_cast<CameraNode*>(data);
    // A stream being destroyed may still name its old node, which is not watched again.
    if (node->stream_ != nullptr && !node->reconnecting_ && !node->destroying_)
        node->links_.SetNode(pw_stream_get_node_id(node->stream_));
    switch (state) {
        case PW_STREAM_STATE_STREAMING:
            node->Streaming();
            break;
        case PW_STREAM_STATE_PAUSED:
            node->Paused();
            break;
        case PW_STREAM_STATE_ERROR:
            node->Fail({host::kExitCallFailed, std::string("PipeWire ended the camera's stream: ") +
                                                   (error != nullptr ? error : "unknown error")});
            break;
        case PW_STREAM_STATE_UNCONNECTED:
            if (!node->destroying_ && !node->reconnecting_)
                node->Fail({host::kExitCallFailed, "PipeWire disconnected the camera's stream"});
            break;
        default:
            break;
    }
}

void CameraNode::OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    if (id != SPA_PARAM_Format)
        return;
    auto* node = static_cast<CameraNode*>(data);
    if (param != nullptr)
        node->Negotiated(param);
    else
        node->Forgotten();
}

void CameraNode::OnRemoveBuffer(void* data, pw_buffer* buffer) {
    static_cast<CameraNode*>(data)->worker_.Withdraw(buffer);
}

void CameraNode::OnProcess(void* data) {
    static_cast<CameraNode*>(data)->QueueFilled();
}

void CameraNode::OnTimer(void* data, std::uint64_t) {
    static_cast<CameraNode*>(data)->Tick();
}

void CameraNode::OnWorkerWake(void* data, std::uint64_t) {
    auto* node = static_cast<CameraNode*>(data);
    if (std::optional<host::HostFailure> failure = node->worker_.Failure()) {
        node->Fail(std::move(*failure));
        return;
    }
    if (node->stream_ == nullptr)
        return;
    // A picture is ready: the graph runs now, and process queues it.
    pw_stream_trigger_process(node->stream_);
    if (node->tickOwed_ && node->worker_.ReadyForBuffer()) {
        node->tickOwed_ = false;
        node->HandBuffer();
    }
}

void CameraNode::Negotiated(const spa_pod* param) {
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        pw_stream_set_error(stream_, -EINVAL, "the format is not raw video");
        return;
    }
    const int index = NodeFormatIndexOf(formats_, session_.Offered(), info.format, info.size.width,
                                        info.size.height, info.framerate.num, info.framerate.denom);
    if (index < 0) {
        pw_stream_set_error(stream_, -EINVAL, "the camera does not offer this format");
        return;
    }
    negotiatedFormat_ = static_cast<std::size_t>(index);
    const NodeFormat& format = formats_[*negotiatedFormat_];
    worker_.Want(format, streaming_);

    const BufferShape shape = BufferShapeOf(session_.Offered()[format.type], format.format);
    const auto stride = static_cast<std::int32_t>(shape.stride);
    const auto size = static_cast<std::int32_t>(shape.size);
    std::vector<std::uint8_t> podMemory(kPodBytes);
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podMemory.data(), kPodBytes);
    std::vector<const spa_pod*> params;
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))));
    params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<std::int32_t>(sizeof(spa_meta_header))))));
    pw_stream_update_params(stream_, params.data(), static_cast<std::uint32_t>(params.size()));
}

void CameraNode::LastLinkGone() {
    // A link taken apart before it was allocated leaves its format on the node, which never
    // ran, so no suspend can clear it: the stream is connected afresh with every format.
    if (!negotiatedFormat_ || !links_.Suspended())
        return;
    // Outside the registry's callback, which this runs in.
    pw_loop_signal_event(loop_, renew_);
}

void CameraNode::OnRenew(void* data, std::uint64_t) {
    auto* node = static_cast<CameraNode*>(data);
    if (node->stream_ == nullptr)
        return;
    node->links_.Forget();
    // The old stream's buffers come back from the worker as the stream frees them.
    node->reconnecting_ = true;
    pw_stream_destroy(node->stream_);
    node->stream_ = nullptr;
    node->reconnecting_ = false;
    node->negotiatedFormat_.reset();
    node->streaming_ = false;
    node->tickOwed_ = false;
    node->SetTimer(false);
    node->worker_.WantStopped();
    host::HostFailure failure;
    if (!node->Connect(failure))
        node->Fail(failure);
}

void CameraNode::Forgotten() {
    // The node was suspended: the next consumer chooses from every format again.
    negotiatedFormat_.reset();
    tickOwed_ = false;
    SetTimer(false);
    worker_.WantStopped();
    if (!reconnecting_)
        OfferFormats(std::nullopt);
}

void CameraNode::OfferFormats(std::optional<std::size_t> only) {
    std::vector<std::uint8_t> podMemory(kPodBytes);
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podMemory.data(), kPodBytes);
    std::vector<const spa_pod*> formats = FormatParams(builder, formats_, session_.Offered(), only);
    pw_stream_update_params(stream_, formats.data(), static_cast<std::uint32_t>(formats.size()));
}

void CameraNode::Streaming() {
    streaming_ = true;
    if (!negotiatedFormat_)
        return;
    worker_.Want(formats_[*negotiatedFormat_], true);
    SetTimer(true);
    // Narrowed only while no other link negotiates, which a change of formats would break.
    if (links_.LinksOut() == 1)
        OfferFormats(negotiatedFormat_);
}

void CameraNode::Paused() {
    streaming_ = false;
    tickOwed_ = false;
    SetTimer(false);
    // Stopped, the camera lets its heartbeat age: producers see that nobody reads.
    worker_.WantStopped();
}

void CameraNode::SetTimer(bool running) {
    if (timer_ == nullptr)
        return;
    timespec value{}, interval{};
    if (running) {
        const host::OfferedType& type =
            session_.Offered()[negotiatedFormat_ ? formats_[*negotiatedFormat_].type : 0];
        const std::uint64_t period = std::uint64_t{1'000'000'000} * type.frameRateDenominator /
                                     (type.frameRateNumerator != 0 ? type.frameRateNumerator : 60);
        interval.tv_sec = static_cast<time_t>(period / 1'000'000'000);
        interval.tv_nsec = static_cast<long>(period % 1'000'000'000);
        value = interval;
    }
    pw_loop_update_timer(loop_, timer_, &value, &interval, false);
}

void CameraNode::Tick() {
    if (stream_ == nullptr)
        return;
    // The camera is still on the last picture, as when it answers a request at its own next
    // frame time: the buffer follows as soon as it is done, as a late tick would.
    if (!worker_.ReadyForBuffer()) {
        tickOwed_ = true;
        return;
    }
    HandBuffer();
}

void CameraNode::HandBuffer() {
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr) {
        // A slow consumer holds every buffer: this tick's frame is dropped, never waited for.
        ++dropped_;
        return;
    }
    worker_.Fill(buffer);
}

void CameraNode::QueueFilled() {
    std::array<pw_buffer*, FrameWorker::kMaxBuffers> filled;
    const std::size_t count = worker_.TakeFilled(filled);
    for (std::size_t index = 0; index < count; ++index) {
        const spa_chunk* chunk = filled[index]->buffer->datas[0].chunk;
        if (chunk != nullptr && chunk->flags == SPA_CHUNK_FLAG_NONE)
            ++served_;
        else
            ++dropped_;
        pw_stream_queue_buffer(stream_, filled[index]);
    }
}

}  // namespace velmora::kest::camera::pipewire
