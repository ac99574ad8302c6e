#include "tools/kest_pipewire/pipewire_run.h"

#include <cstdio>
#include <optional>
#include <string>

#include "server/camera_identity.h"
#include "tools/camera_host/camera_library.h"
#include "tools/camera_host/camera_session.h"
#include "tools/camera_host/media_runtime.h"
#include "tools/kest_pipewire/camera_claim.h"
#include "tools/kest_pipewire/camera_node.h"
#include "tools/kest_pipewire/pipewire_connection.h"
#include "tools/kest_pipewire/remote_location.h"
#include "tools/kest_pipewire/video_formats.h"

namespace velmora::kest::camera::pipewire {
namespace {

// The node lives inside the connection, the camera around both: the stream goes before the
// connection, and the camera is stopped and shut down after PipeWire can no longer call in.
bool Serve(const PipeWireOptions& options, const LoopWatch& watch, host::CameraSession& session,
           host::EventTally& tally, host::HostFailure& failure) {
    PipeWireConnection connection;
    if (!connection.Connect(failure) || !connection.StopOnSignals(failure))
        return false;
    if (watch)
        watch(pw_main_loop_get_loop(connection.MainLoop()));
    CameraNode node(session, tally, connection.MainLoop());
    if (!node.Create(connection.Core(), NodeNameOf(options.camera), options.name, failure))
        return false;
    pw_main_loop_run(connection.MainLoop());
    node.Destroy();
    if (connection.Stopped()) {
        std::printf("kest-pipewire: served %llu frames, dropped %llu\n",
                    static_cast<unsigned long long>(node.Served()),
                    static_cast<unsigned long long>(node.Dropped()));
        std::fflush(stdout);
        return true;
    }
    if (connection.Lost()) {
        failure = *connection.Lost();
        return false;
    }
    if (node.Failure()) {
        failure = *node.Failure();
        return false;
    }
    return true;
}

bool Run(const PipeWireOptions& options, const LoopWatch& watch, host::HostFailure& failure) {
    // Claimed before anything else, so that a second program says only who serves the camera.
    CameraClaim claim;
    if (!options.listFormats) {
        const std::string nodeName = NodeNameOf(options.camera);
        const std::optional<std::string> path = ClaimPath(CurrentRemoteEnvironment(), nodeName);
        if (path && !claim.Take(*path, options.camera, nodeName, failure))
            return false;
    }
    host::MediaRuntime runtime;
    if (!runtime.Start(failure))
        return false;
    const std::string libraryPath =
        options.libraryPath.empty() ? host::LibraryBesideHost() : options.libraryPath;
    host::CameraExports exports;
    if (!host::LoadCameraLibrary(libraryPath, exports, failure))
        return false;
    host::EventTally tally;
    {
        host::CameraSession session(tally);
        if (!session.Activate(exports, *FindCamera(options.camera)->clsid, failure))
            return false;
        if (options.listFormats) {
            const std::vector<host::OfferedType>& offered = session.Offered();
            for (const NodeFormat& format : NodeFormatsOf(offered))
                std::printf("%s\n",
                            DescribeNodeFormat(offered[format.type], format.format).c_str());
            std::fflush(stdout);
        } else if (!Serve(options, watch, session, tally, failure)) {
            // Whatever ended the run, the camera is still shut down in order.
            host::HostFailure ignored;
            session.Finish(ignored);
            return false;
        }
        if (!session.Finish(failure))
            return false;
    }
    // Every reference is gone now; a library that still counts objects would never unload.
    const HRESULT unload = host::AskToUnload(exports);
    if (unload != S_OK) {
        failure = {host::kExitCallFailed, "DllCanUnloadNow answered " + host::HresultHex(unload) +
                                              " after every reference was released"};
        return false;
    }
    return true;
}

}  // namespace

int RunPipeWire(const PipeWireOptions& options, const LoopWatch& watch) {
    if (!options.listFormats)
        BlockStopSignals();
    host::HostFailure failure;
    if (Run(options, watch, failure))
        return host::kExitSuccess;
    std::fprintf(stderr, "kest-pipewire: %s\n", failure.message.c_str());
    return failure.exitCode;
}

}  // namespace velmora::kest::camera::pipewire
