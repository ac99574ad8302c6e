#include "tools/kest_camera_obs/camera_output.h"

#include <chrono>

namespace velmora::kest::camera::obs {

namespace {

// A consumer's heartbeat older than this means no app reads the camera; kest-feed's measure.
constexpr std::chrono::microseconds kConsumerMaxAge{1000000};

std::atomic<std::uint32_t> chosenCamera{1};

}  // namespace

void SetChosenCamera(long long camera) {
    if (camera >= 1 && camera <= KEST_PRODUCER_CAMERA_COUNT)
        chosenCamera.store(static_cast<std::uint32_t>(camera));
}

std::uint32_t ChosenCamera() {
    return chosenCamera.load();
}

bool CameraOutput::Start(std::uint32_t camera) {
    ProducerClient producer;
    const KestProducerResult opened = producer.Open(camera);
    if (opened != KEST_PRODUCER_OK && opened != KEST_PRODUCER_NOT_YET_AVAILABLE) {
        const char* message = ProducerClient::Message(opened, camera);
        obs_output_set_last_error(output_, message);
        blog(LOG_WARNING, "[kest-camera-obs] %s", message);
        return false;
    }
    if (opened == KEST_PRODUCER_NOT_YET_AVAILABLE)
        blog(LOG_INFO, "[kest-camera-obs] %s", ProducerClient::Message(opened, camera));
    if (!obs_output_can_begin_data_capture(output_, 0))
        return false;

    const video_output_info* video = video_output_get_info(obs_output_video(output_));
    if (video == nullptr)
        return false;
    const FrameLayout layout = LayoutFor(*video);
    Arm(std::move(producer), layout, camera);
    obs_output_set_video_conversion(output_, &layout.conversion);
    if (!obs_output_begin_data_capture(output_, 0)) {
        std::lock_guard lock(mutex_);
        producer_.Close();
        camera_.store(0);
        return false;
    }
    blog(LOG_INFO, "[kest-camera-obs] feeding Kest Camera %u with %ux%u %s video (OBS sends %s)",
         camera, video->width, video->height, get_video_format_name(layout.conversion.format),
         get_video_format_name(video->format));
    return true;
}

void CameraOutput::Arm(ProducerClient producer, const FrameLayout& layout, std::uint32_t camera) {
    std::lock_guard lock(mutex_);
    producer_ = std::move(producer);
    layout_ = layout;
    lastFailure_ = KEST_PRODUCER_OK;
    camera_.store(camera);
    consumer_.store(ConsumerState::Unknown);
}

void CameraOutput::Stop() {
    obs_output_end_data_capture(output_);
    std::lock_guard lock(mutex_);
    if (!producer_)
        return;
    producer_.Close();
    blog(LOG_INFO, "[kest-camera-obs] stopped feeding Kest Camera %u", camera_.exchange(0));
    consumer_.store(ConsumerState::Unknown);
}

void CameraOutput::Publish(const video_data& frame) {
    std::lock_guard lock(mutex_);
    if (!producer_)
        return;
    Report(producer_.PublishPicture(PictureOf(layout_, frame), frame.timestamp));

    bool reading = false;
    if (producer_.ConsumerAlive(kConsumerMaxAge, reading) != KEST_PRODUCER_OK)
        return;
    const ConsumerState now = reading ? ConsumerState::Reading : ConsumerState::NoneReading;
    if (consumer_.exchange(now) == now)
        return;
    if (reading)
        blog(LOG_INFO, "[kest-camera-obs] an app reads Kest Camera %u", camera_.load());
    else
        blog(LOG_INFO, "[kest-camera-obs] Kest Camera %u has no consumer: no app reads it",
             camera_.load());
}

// Once for each run of one failure: a camera that refuses frames would otherwise fill the log
// at the frame rate.
void CameraOutput::Report(KestProducerResult result) {
    if (result == lastFailure_)
        return;
    lastFailure_ = result;
    if (result != KEST_PRODUCER_OK)
        blog(LOG_WARNING, "[kest-camera-obs] %s", ProducerClient::Message(result, camera_.load()));
}

namespace {

constexpr const char* kCameraSetting = "camera";

const char* OutputName(void*) {
    return "Kest Camera";
}

void* CreateOutput(obs_data_t*, obs_output_t* output) {
    return new CameraOutput(output);
}

void DestroyOutput(void* data) {
    delete static_cast<CameraOutput*>(data);
}

// A camera named in the output's settings, else the one chosen in the Tools dialog.
std::uint32_t CameraFor(obs_output_t* output) {
    obs_data_t* settings = obs_output_get_settings(output);
    std::uint32_t camera = ChosenCamera();
    if (obs_data_has_user_value(settings, kCameraSetting)) {
        const long long named = obs_data_get_int(settings, kCameraSetting);
        camera = named < 0 || named > UINT32_MAX ? 0 : static_cast<std::uint32_t>(named);
    }
    obs_data_release(settings);
    return camera;
}

bool StartOutput(void* data) {
    auto* output = static_cast<CameraOutput*>(data);
    return output->Start(CameraFor(output->Handle()));
}

void StopOutput(void* data, uint64_t) {
    static_cast<CameraOutput*>(data)->Stop();
}

void RawVideo(void* data, video_data* frame) {
    static_cast<CameraOutput*>(data)->Publish(*frame);
}

obs_properties_t* OutputProperties(void*) {
    obs_properties_t* properties = obs_properties_create();
    obs_properties_add_int(properties, kCameraSetting, "Camera", 1, KEST_PRODUCER_CAMERA_COUNT, 1);
    return properties;
}

obs_output_info OutputInfo(const char* id) {
    obs_output_info info{};
    info.id = id;
    info.flags = OBS_OUTPUT_VIDEO;
    info.get_name = OutputName;
    info.create = CreateOutput;
    info.destroy = DestroyOutput;
    info.start = StartOutput;
    info.stop = StopOutput;
    info.raw_video = RawVideo;
    info.get_properties = OutputProperties;
    return info;
}

}  // namespace

void RegisterCameraOutput() {
    const obs_output_info info = OutputInfo(kCameraOutputId);
    obs_register_output(&info);
}

bool RegisterAsVirtualCameraWhereFree() {
    if (obs_get_output_flags(kVirtualCameraOutputId) != 0)
        return false;
    const obs_output_info info = OutputInfo(kVirtualCameraOutputId);
    obs_register_output(&info);
    // OBS's frontend offers "Start Virtual Camera" where libobs's private data says a virtual
    // camera is there; it reads that once every module's post-load hook has run.
    obs_data_t* available = obs_data_create();
    obs_data_set_bool(available, kVirtualCameraAvailable, true);
    obs_apply_private_data(available);
    obs_data_release(available);
    return true;
}

}  // namespace velmora::kest::camera::obs
