// The child the launcher's test starts: its first argument says what it does.
//   echo ARG...   each argument on a line of its own, as "[ARG]"
//   streams       a line on standard output, one on standard error, one more on output
//   exit CODE     ends with that exit code
//   flood LINES   that many numbered lines, far more than a pipe holds
//   sleep         never ends by itself
//   stoppable     "ready", then waits for a stop request, then "stopped"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_BREAK_EVENT)
        return FALSE;
    stopRequested.store(true);
    return TRUE;
}
void InstallStopHandler() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
#else
void OnStopSignal(int) {
    stopRequested.store(true);
}
void InstallStopHandler() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

void Say(std::FILE* stream, const char* line) {
    std::fputs(line, stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 100;
    const char* what = argv[1];
    if (std::strcmp(what, "echo") == 0) {
        for (int i = 2; i < argc; ++i)
            std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (std::strcmp(what, "streams") == 0) {
        Say(stdout, "to standard output\n");
        Say(stderr, "to standard error\n");
        Say(stdout, "to standard output again\n");
        return 0;
    }
    if (std::strcmp(what, "exit") == 0 && argc == 3)
        return std::atoi(argv[2]);
    if (std::strcmp(what, "flood") == 0 && argc == 3) {
        const long lines = std::atol(argv[2]);
        for (long line = 0; line < lines; ++line)
            std::printf("line %07ld\n", line);
        return 0;
    }
    if (std::strcmp(what, "sleep") == 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (std::strcmp(what, "stoppable") == 0) {
        InstallStopHandler();
        Say(stdout, "ready\n");
        while (!stopRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Say(stdout, "stopped\n");
        return 0;
    }
    return 101;
}
