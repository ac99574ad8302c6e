#include "tools/kest_host/host_run.h"

#include <cstdio>
#include <memory>

#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/media_runtime.h"
#include "tools/kest_host/channel_watch.h"
#include "tools/kest_host/drive_loop.h"
#include "tools/kest_host/output_file.h"
#include "tools/kest_host/picture_conversion.h"
#include "tools/kest_host/run_summary.h"

namespace velmora::kest::camera::host {
namespace {

const GUID& SubtypeOf(PictureFormat format) {
    return format == PictureFormat::Nv12 ? MFVideoFormat_NV12 : MFVideoFormat_RGB32;
}

struct Outputs {
    OutputFile video;
    OutputFile summary;
    SnapshotStore snapshots;
};

bool OpenOutputs(const HostOptions& options, Outputs& outputs, HostFailure& failure) {
    if (!options.y4mPath.empty() && !outputs.video.Open(options.y4mPath, failure))
        return false;
    if (!options.summaryPath.empty() && !outputs.summary.Open(options.summaryPath, failure))
        return false;
    return outputs.snapshots.Open(options.snapshots, options.format, failure);
}

bool Run(const HostOptions& options, HostFailure& failure) {
    Outputs outputs;
    if (!OpenOutputs(options, outputs, failure))
        return false;

    MediaRuntime runtime;
    if (!runtime.Start(failure))
        return false;
    const std::string libraryPath =
        options.libraryPath.empty() ? LibraryBesideHost() : options.libraryPath;
    CameraExports exports;
    if (!LoadCameraLibrary(libraryPath, exports, failure))
        return false;
    ChannelWatch channel(CameraOfClass(options.clsid).channelName);
    if (!channel.Open(failure))
        return false;

    std::unique_ptr<Y4mWriter> video;
    if (outputs.video.IsOpen()) {
        video = std::make_unique<Y4mWriter>(outputs.video, options.format);
        if (!video->WriteHeader(failure))
            return false;
    }
    const std::size_t pictureBytes =
        options.format == PictureFormat::Nv12 ? kNv12Bytes : kRgb32Bytes;
    FrameClassifier classifier(pictureBytes);
    RequestStatistics requests(options.sampleCount);
    EventTally events;
    FrameCounts counts;
    {
        ProgressLine progress(options.progress, options.sampleCount);
        CameraSession session(events);
        if (!session.Start(exports, options.clsid, SubtypeOf(options.format), failure))
            return false;
        DriveContext context;
        context.stream = session.Stream();
        context.sampleCount = options.sampleCount;
        context.format = options.format;
        context.channel = &channel;
        context.classifier = &classifier;
        context.video = video.get();
        context.snapshots = &outputs.snapshots;
        context.requests = &requests;
        context.events = &events;
        context.progress = &progress;
        context.counts = &counts;
        if (!DriveSamples(context, failure))
            return false;
        progress.End();
        if (!session.Finish(failure))
            return false;
    }

    // Every reference the host held is gone now; a library that still counts objects
    // would stay loaded for ever in the Frame Server.
    const HRESULT unload = AskToUnload(exports);
    RunSummary summary;
    summary.format = options.format;
    summary.frames = counts;
    summary.requests = &requests;
    summary.events = &events;
    summary.channelWatched = channel.IsWatching();
    summary.canUnloadNow = unload;
    const std::string text = FormatSummary(summary);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);

    if ((video && !outputs.video.Close(failure)) || !outputs.snapshots.WriteAll(failure))
        return false;
    if (outputs.summary.IsOpen() && (!outputs.summary.Write(text.data(), text.size(), failure) ||
                                     !outputs.summary.Close(failure)))
        return false;
    if (unload != S_OK) {
        failure = {kExitCallFailed, "DllCanUnloadNow answered " + HresultHex(unload) +
                                        " after every reference was released"};
        return false;
    }
    return true;
}

}  // namespace

int RunHost(const HostOptions& options) {
    HostFailure failure;
    if (Run(options, failure))
        return kExitSuccess;
    std::fprintf(stderr, "kest-host: %s\n", failure.message.c_str());
    return failure.exitCode;
}

}  // namespace velmora::kest::camera::host
