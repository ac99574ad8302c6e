/*
 * Starts a second program from the folder of the running one, then polls or waits for its end and
 * keeps its exit code, with Win32 process handles on one side and posix_spawn with waitpid on the
 * other. Start stores the handle or process id that the other methods work on. Once an end has
 * been noted in exited_, later calls answer from the stored exit code without asking the system
 * again. Before a successful Start, HasExited gives false and Wait gives -1.
 */
#include "tests/channel/helper_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

extern char** environ;
#endif

namespace velmora::kest::camera::testing {

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring ProgramBesideThisOne(const std::string& program) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + Widen(program) + L".exe";
}

}  // namespace

HelperProcess::~HelperProcess() {
    if (process_ == nullptr)
        return;
    if (!exited_)
        TerminateProcess(process_, 1);
    // TerminateProcess only begins the ending, so this waits until the process is really gone.
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
}

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::wstring path = ProgramBesideThisOne(program);
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" \"" + Widen(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
}

bool HelperProcess::HasExited() {
    if (!exited_ && process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        exitCode_ = static_cast<int>(code);
        exited_ = true;
    }
    return exited_;
}

int HelperProcess::Wait() {
    if (!exited_ && process_ != nullptr) {
        WaitForSingleObject(process_, INFINITE);
        HasExited();
    }
    return exitCode_;
}

#else

namespace {

std::string ProgramBesideThisOne(const std::string& program) {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return program;
    // readlink adds no terminating zero, so the length has to bound the text.
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1) + program;
}

}  // namespace

HelperProcess::~HelperProcess() {
    // An exited child has already been reaped, and its id may by now belong to another process.
    if (pid_ <= 0 || exited_)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
    std::string path = ProgramBesideThisOne(program);
    std::vector<std::string> texts = {path};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into `texts`, which must not grow after this point.
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    pid_ = pid;
    return true;
}

bool HelperProcess::HasExited() {
    if (exited_ || pid_ <= 0)
        return exited_;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
}

int HelperProcess::Wait() {
    if (!exited_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exited_ = true;
    }
    return exitCode_;
}

#endif

}  // namespace velmora::kest::camera::testing
