/*
 * Carries out one run and turns its result into the exit code. Run opens the output files, then
 * the media runtime, the library and the channel, and only then drives a camera session; the first
 * failure ends the run. The statistics live outside the session's block, because the summary is
 * made from them once the session is gone. Listing the modes takes a shorter way that needs
 * neither output files nor the channel.
 */
#include "tools/kest_host/host_run.h"

#include <cstdio>
#include <memory>

#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/media_runtime.h"
#include "tools/command_line/usage_error.h"
#include "tools/kest_host/channel_watch.h"
#include "tools/kest_host/drive_loop.h"
#include "tools/kest_host/output_file.h"
#include "tools/kest_host/run_summary.h"

namespace velmora::kest::camera::host {
namespace {

// The camera's own type of the asked-for mode, by its index in the offered list.
bool FindMode(const CameraSession& session, const HostMode& wanted, std::size_t& index,
              HostFailure& failure) {
    // `index` is later given to ChooseType, so it must count in the session's own list. Types that
    // ModeOfOffered cannot express are passed over, and all four fields must match:
    // 1280x720@30:NV12 does not answer a wish for 1280x720@30:YUY2.
    const std::vector<OfferedType>& offered = session.Offered();
    for (index = 0; index < offered.size(); ++index) {
        HostMode mode;
        if (ModeOfOffered(offered[index], mode) && mode == wanted)
            return true;
    }
    failure = {kExitUsage, "--mode " + ModeText(wanted) +
                               " is not one the camera offers: kest-host --list-modes lists them"};
    return false;
}

bool ListModes(const CameraExports& exports, REFCLSID clsid, HostFailure& failure) {
    EventTally events;
    CameraSession session(events);
    if (!session.Activate(exports, clsid, failure))
        return false;
    std::string text;
    for (const OfferedType& offered : session.Offered()) {
        HostMode mode;
        // A type with no HostMode form still gets a line, holding its subtype's name alone.
        text += ModeOfOffered(offered, mode) ? ModeText(mode) : SubtypeName(offered.subtype);
        text += '\n';
    }
    // Nothing is printed until the camera has shut down, so a failing Finish gives an error and no
    // list.
    if (!session.Finish(failure))
        return false;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return true;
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
    return outputs.snapshots.Open(options.snapshots, options.mode, failure);
}

bool Run(const HostOptions& options, HostFailure& failure) {
    Outputs outputs;
    if (!options.listModes && !OpenOutputs(options, outputs, failure))
        return false;

    // Declared ahead of the session, so the runtime is still there when the session's destructor
    // runs.
    MediaRuntime runtime;
    if (!runtime.Start(failure))
        return false;
    const std::string libraryPath =
        options.libraryPath.empty() ? LibraryBesideHost() : options.libraryPath;
    CameraExports exports;
    if (!LoadCameraLibrary(libraryPath, exports, failure))
        return false;
    if (options.listModes)
        return ListModes(exports, options.clsid, failure);
    ChannelWatch channel(CameraOfClass(options.clsid).channelName);
    if (!channel.Open(failure))
        return false;

    std::unique_ptr<Y4mWriter> video;
    FrameClassifier classifier(PictureBytes(options.mode));
    RequestStatistics requests(options.sampleCount);
    EventTally events;
    FrameCounts counts;
    {
        // The block ends the session before AskToUnload; references still held by it could make
        // the library count itself as in use.
        CameraSession session(events);
        std::size_t modeIndex = 0;
        // The Frame Server sets the type of its choice as current before it starts the source.
        if (!session.Activate(exports, options.clsid, failure) ||
            !FindMode(session, options.mode, modeIndex, failure) ||
            !session.ChooseType(modeIndex, failure))
            return false;
        if (outputs.video.IsOpen()) {
            video = std::make_unique<Y4mWriter>(outputs.video, options.mode);
            if (!video->WriteHeader(failure))
                return false;
        }
        // Declared after the session, so on an early return it is destroyed first, and its
        // destructor breaks the line before the error message is printed.
        ProgressLine progress(options.progress, options.sampleCount, options.mode.framesPerSecond);
        if (!session.StartStreaming(failure))
            return false;
        DriveContext context;
        context.stream = session.Stream();
        context.sampleCount = options.sampleCount;
        context.mode = options.mode;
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
        // Called here and not left to the destructor, which has no way to report a failure.
        if (!session.Finish(failure))
            return false;
    }

    // Every reference the host held is gone now; a library that still counts objects
    // would stay loaded for ever in the Frame Server.
    const HRESULT unload = AskToUnload(exports);
    // The summary is printed before the files are closed and the unload answer is judged, so the
    // counts appear even if those fail.
    RunSummary summary;
    summary.mode = options.mode;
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
    // Judged last, so the output files are already written when a library that will not unload
    // fails the run.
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
    // A usage failure can come up this late because only the activated camera tells which modes it
    // offers.
    if (failure.exitCode == kExitUsage)
        return tools::ReportUsageError(stderr, "kest-host", failure.message);
    std::fprintf(stderr, "kest-host: %s\n", failure.message.c_str());
    return failure.exitCode;
}

}  // namespace velmora::kest::camera::host
