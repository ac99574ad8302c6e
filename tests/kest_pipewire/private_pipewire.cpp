/*
 * Runs a complete PipeWire session for a test, apart from the user's own, and takes it down again.
 * Start makes a temporary folder, saves and replaces the environment, and only then starts the
 * bus, the daemon and the session manager, because children inherit the environment at their
 * start. Each waits for the socket of the one before it. The destructor stops them, puts the saved
 * variables back and deletes the folder last, so whatever talks to the session, PipeWireDump
 * included, must run between the two.
 */
#include "tests/kest_pipewire/private_pipewire.h"

#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace velmora::kest::camera::testing {
namespace {

using namespace std::chrono_literals;

// Bounds of a loaded machine, far above what a start takes here.
constexpr auto kStartLimit = 10s;
constexpr auto kStopLimit = 5s;

// Start clears the last two without setting them again: either would take precedence over
// XDG_RUNTIME_DIR and lead clients to another socket.
const char* const kSessionVariables[] = {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                                         "XDG_STATE_HOME",  "XDG_CONFIG_HOME",
                                         "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"};

void Stop(ChildProcess& child) {
    if (child.HasExited())
        return;
    // A child that cannot be asked to stop, or has not ended five seconds after being asked, is
    // killed, so teardown does not wait on it forever.
    if (!child.RequestStop() || !child.WaitFor(kStopLimit))
        child.Kill();
}

}  // namespace

::testing::AssertionResult PrivatePipeWire::Start() {
    // The process id separates tests that run in parallel, and the clock's ticks separate sessions
    // within one process.
    folder_ = std::filesystem::temp_directory_path() /
              ("kest-pipewire-session-" + std::to_string(getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_ / "state");
    std::filesystem::create_directories(folder_ / "config");
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);

    for (const char* name : kSessionVariables) {
        // The pointer leads into the environment itself, so the text is copied before unsetenv. A
        // variable that was not set is not recorded, and the destructor leaves it unset.
        const char* value = std::getenv(name);
        if (value != nullptr)
            savedEnvironment_.emplace_back(name, value);
        unsetenv(name);
    }
    const std::string bus = "unix:path=" + (folder_ / "bus").string();
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);

    // --nofork keeps the bus as the direct child, so the process stopped later is the bus itself.
    if (!bus_.Start("dbus-daemon",
                    {"--session", "--address=" + bus, "--nofork", "--nopidfile", "--nosyslog"},
                    ChildOutput::Separate))
        return ::testing::AssertionFailure() << "dbus-daemon did not start";
    if (!WaitUntil(kStartLimit, [&] { return std::filesystem::exists(folder_ / "bus"); }))
        return ::testing::AssertionFailure() << "the session bus never opened its socket";

    if (!daemon_.Start("pipewire", {}, ChildOutput::Separate))
        return ::testing::AssertionFailure() << "pipewire did not start";
    if (!WaitUntil(kStartLimit, [&] { return std::filesystem::exists(folder_ / "pipewire-0"); }))
        return ::testing::AssertionFailure()
               << "pipewire never opened its socket: " << daemon_.Errors();

    if (!sessionManager_.Start("wireplumber", {}, ChildOutput::Separate))
        return ::testing::AssertionFailure() << "wireplumber did not start";
    // WirePlumber's second connection, on which it exports its objects, comes once it has
    // loaded its policy: from then on it links streams.
    if (!WaitUntil(kStartLimit,
                   [&] {
                       return sessionManager_.HasExited() ||
                              PipeWireDump().find("\"WirePlumber [export]\"") != std::string::npos;
                   }) ||
        sessionManager_.HasExited())
        return ::testing::AssertionFailure()
               << "wireplumber never came up: " << sessionManager_.Errors();
    return ::testing::AssertionSuccess();
}

void PrivatePipeWire::KillDaemon() {
    daemon_.Kill();
}

PrivatePipeWire::~PrivatePipeWire() {
    Stop(sessionManager_);
    Stop(daemon_);
    Stop(bus_);
    for (const char* name : kSessionVariables)
        unsetenv(name);
    for (const auto& [name, value] : savedEnvironment_)
        setenv(name.c_str(), value.c_str(), 1);
    if (!folder_.empty()) {
        // A destructor must not throw, so a folder that cannot be removed is left behind without
        // an error.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string PipeWireDump() {
    // Separate streams keep messages on standard error out of the JSON that callers parse.
    const ChildResult dump = RunChild("pw-dump", {}, ChildOutput::Separate);
    return dump.started && dump.exitCode == 0 ? dump.output : std::string();
}

}  // namespace velmora::kest::camera::testing
