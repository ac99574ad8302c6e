/*
 * Runs libobs on a private X server for one test and takes both down again. Start goes in a fixed
 * order: the server, its display number, the X connection, the platform and settings folder,
 * obs_startup, the video and then the modules. A step that fails returns at once and leaves the
 * destructor to undo what was reached. Meanwhile KeepLine collects each logged line under mutex_
 * and wakes WaitForLog, which searches the same list.
 */
#include "tests/kest_camera_obs/obs_session.h"

#include <X11/Xlib.h>
#include <obs-module.h>
#include <obs-nix-platform.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tests/support/waiting_probe.h"

// libobs, Mesa and the modules obs_shutdown unloads leave blocks behind that the leak checker
// can no longer name; the checker is off for the programs that run libobs alone.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    // AddressSanitizer looks this function up by its C name when the program starts, hence the C
    // linkage and default visibility; the used attribute keeps it although nothing here calls it.
    return "detect_leaks=0";
}

namespace velmora::kest::camera::testing {

namespace {

// Bounds two waits: for the server's display number in Start and for its exit in the destructor.
constexpr std::chrono::seconds kServerLimit{10};

// An output of the virtual camera's id that does nothing, as another module's would be.
const char* OtherName(void*) {
    return "Other Virtual Camera";
}
void* OtherCreate(obs_data_t*, obs_output_t* output) {
    // The output itself serves as the instance data: a non-null pointer with nothing allocated, so
    // OtherDestroy has nothing to free.
    return output;
}
void OtherDestroy(void*) {}
bool OtherStart(void*) {
    return false;
}
void OtherStop(void*, uint64_t) {}
void OtherFrame(void*, video_data*) {}

// Fills in the callbacks libobs requires of a raw video output, raw_video among them, as a
// registration lacking one would be refused.
void RegisterOtherVirtualCamera() {
    obs_output_info info{};
    info.id = "virtualcam_output";
    info.flags = OBS_OUTPUT_VIDEO;
    info.get_name = OtherName;
    info.create = OtherCreate;
    info.destroy = OtherDestroy;
    info.start = OtherStart;
    info.stop = OtherStop;
    info.raw_video = OtherFrame;
    obs_register_output(&info);
}

::testing::AssertionResult LoadModule(const char* file, const char* data) {
    obs_module_t* module = nullptr;
    // Opening only loads the library and finds its entry points; obs_init_module then runs the
    // module's own load function, where it registers its sources or outputs. Both have to succeed.
    const int opened = obs_open_module(&module, file, data);
    if (opened != MODULE_SUCCESS)
        return ::testing::AssertionFailure() << "obs_open_module(" << file << ") -> " << opened;
    if (!obs_init_module(module))
        return ::testing::AssertionFailure() << "obs_init_module(" << file << ") failed";
    return ::testing::AssertionSuccess();
}

}  // namespace

void ObsSession::KeepLine(int, const char* format, va_list arguments, void* session) {
    // A line longer than 4095 characters is cut here, so text beyond that cannot be found by
    // WaitForLog.
    char line[4096];
    std::vsnprintf(line, sizeof line, format, arguments);
    std::fprintf(stderr, "libobs: %s\n", line);
    auto* self = static_cast<ObsSession*>(session);
    {
        std::lock_guard lock(self->mutex_);
        self->lines_.emplace_back(line);
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    self->logged_.notify_all();
}

::testing::AssertionResult ObsSession::Start(const ProgramVideo& video, bool otherVirtualCamera,
                                             const std::filesystem::path& configFolder) {
    // -displayfd: the server picks a free display and writes its number once it accepts
    // clients.
    if (!xServer_.Start("Xvfb",
                        {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"},
                        ChildOutput::Separate))
        return ::testing::AssertionFailure() << "Xvfb did not start";
    // The wait also ends when the server exits, so the newline is looked for again afterwards.
    // Digits without a newline are not accepted, since the number may not be complete yet.
    if (!::velmora::kest::testing::WaitUntil(
            [&] {
                return xServer_.Output().find('\n') != std::string::npos || xServer_.HasExited();
            },
            kServerLimit) ||
        xServer_.Output().find('\n') == std::string::npos)
        return ::testing::AssertionFailure() << "Xvfb gave no display: " << xServer_.Errors();
    // Appended rather than ":" + substr(...): GCC 12 at -O3 sees a false overlap there.
    std::string name = ":";
    // An output of "99" and a newline gives the display name ":99".
    name.append(xServer_.Output(), 0, xServer_.Output().find('\n'));
    display_ = XOpenDisplay(name.c_str());
    if (display_ == nullptr)
        return ::testing::AssertionFailure() << "XOpenDisplay(" << name << ") failed";

    // libobs opens the display of DISPLAY for its hotkeys beside the one it is given. Mesa's
    // software renderer, whatever the machine has.
    setenv("DISPLAY", name.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Installed before obs_startup so that the lines logged during startup are kept too.
    base_set_log_handler(KeepLine, this);
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display_);
    // The modules' settings (the plugin's chosen camera) go to a folder of this session's own.
    keepConfig_ = !configFolder.empty();
    // The process id keeps test programs running side by side apart: process 4321 gets
    // kest-obs-test-4321.
    configFolder_ = keepConfig_ ? configFolder
                                : std::filesystem::temp_directory_path() /
                                      ("kest-obs-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(configFolder_);
    if (!obs_startup("en-US", configFolder_.c_str(), nullptr))
        return ::testing::AssertionFailure() << "obs_startup failed";
    // Set only once obs_startup has succeeded, so the destructor does not shut down a libobs that
    // never started.
    started_ = true;

    obs_video_info settings{};
    settings.graphics_module = "libobs-opengl";
    settings.fps_num = 30;
    settings.fps_den = 1;
    // Canvas and output have the same size, so the frames are not scaled on their way to the
    // output.
    settings.base_width = settings.output_width = video.width;
    settings.base_height = settings.output_height = video.height;
    settings.output_format = video.format;
    settings.gpu_conversion = true;
    settings.colorspace = VIDEO_CS_709;
    settings.range = VIDEO_RANGE_PARTIAL;
    settings.scale_type = OBS_SCALE_BICUBIC;
    const int reset = obs_reset_video(&settings);
    if (reset != OBS_VIDEO_SUCCESS)
        return ::testing::AssertionFailure() << "obs_reset_video -> " << reset;

    // This module provides the colour source that ShowColour creates.
    const ::testing::AssertionResult colour =
        LoadModule(OBS_PLUGIN_FOLDER "/image-source.so", OBS_PLUGIN_DATA_FOLDER "/image-source");
    if (!colour)
        return colour;
    if (otherVirtualCamera)
        RegisterOtherVirtualCamera();
    // A plugin given from outside: the one a package holds.
    const char* override = std::getenv("KEST_CAMERA_OBS_PLUGIN");
    const ::testing::AssertionResult plugin =
        LoadModule(override != nullptr ? override : KEST_CAMERA_OBS_PLUGIN, nullptr);
    if (!plugin)
        return plugin;
    obs_post_load_modules();
    return ::testing::AssertionSuccess();
}

// The first call creates the source and puts it on channel 0; later calls update that same source
// in place. Red 255, green 128 and blue 0 become 0xFF0080FF.
void ObsSession::ShowColour(Colour colour) {
    obs_data_t* settings = obs_data_create();
    // OBS keeps colours as 0xAABBGGRR.
    obs_data_set_int(settings, "color",
                     0xFF000000u | colour.blue << 16 | colour.green << 8 | colour.red);
    obs_video_info video{};
    obs_get_video_info(&video);
    obs_data_set_int(settings, "width", video.base_width);
    obs_data_set_int(settings, "height", video.base_height);
    if (colour_ == nullptr) {
        colour_ = obs_source_create("color_source_v3", "colour", settings, nullptr);
        obs_set_output_source(0, colour_);
    } else {
        obs_source_update(colour_, settings);
    }
    obs_data_release(settings);
}

bool ObsSession::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The list is searched before any waiting and from its first line, so a line logged before the
    // call counts as well. When the limit passes without a match the result is false.
    return logged_.wait_for(lock, limit, [&] {
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    });
}

std::string ObsSession::Log() const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    return text;
}

ObsSession::~ObsSession() {
    if (started_) {
        // The channel holds a reference of its own beside colour_, so both are let go before
        // libobs shuts down.
        obs_set_output_source(0, nullptr);
        obs_source_release(colour_);
        obs_shutdown();
    }
    // Reset after obs_shutdown, so its last lines are still kept, and before the mutex and list
    // the handler uses are destroyed.
    base_set_log_handler(nullptr, nullptr);
    // Closed after libobs has stopped using it and before the server goes, because Xlib ends the
    // process when it finds its connection lost.
    if (display_ != nullptr)
        XCloseDisplay(display_);
    if (!xServer_.RequestStop() || !xServer_.WaitFor(kServerLimit))
        xServer_.Kill();
    if (!configFolder_.empty() && !keepConfig_) {
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(configFolder_, ignored);
    }
}

}  // namespace velmora::kest::camera::testing
