#include "tests/kest_feed/feed_process.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

extern char** environ;
#endif

namespace velmora::kest::camera::testing {
namespace {

std::atomic<int> fileCounter{0};

// Windows writes text-mode line ends as CR LF; the tests compare lines as LF alone.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
#ifdef _WIN32
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines.push_back(text[i]);
    }
    return lines;
#else
    return text;
#endif
}

#ifdef _WIN32
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::wstring FeedBesideThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"kest-feed.exe";
}

HANDLE InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

std::string TemporaryPath(const std::string& suffix) {
#ifdef _WIN32
    char folder[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof folder, folder);
    std::string base = length > 0 && length < sizeof folder ? std::string(folder, length) : "";
    const unsigned long pid = GetCurrentProcessId();
#else
    std::string base = "/tmp/";
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return base + "kest-feed-test-" + std::to_string(pid) + "-" +
           std::to_string(fileCounter.fetch_add(1)) + suffix;
}

FeedProcess::FeedProcess() : outPath_(TemporaryPath(".out")), errPath_(TemporaryPath(".err")) {}

std::string FeedProcess::Output() const {
    return ReadAll(outPath_);
}
std::string FeedProcess::Errors() const {
    return ReadAll(errPath_);
}

#ifdef _WIN32

FeedProcess::~FeedProcess() {
    if (process_ != nullptr) {
        if (!exited_)
            TerminateProcess(process_, 1);
        WaitForSingleObject(process_, INFINITE);
        CloseHandle(process_);
    }
    DeleteFileA(outPath_.c_str());
    DeleteFileA(errPath_.c_str());
}

bool FeedProcess::Start(const std::vector<std::string>& arguments) {
    const std::wstring path = FeedBesideThisProgram();
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" \"" + Widen(argument) + L"\"";
    HANDLE out = InheritableFile(outPath_);
    HANDLE err = InheritableFile(errPath_);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    const BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE)
        CloseHandle(err);
    if (!started)
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    processId_ = info.dwProcessId;
    return true;
}

bool FeedProcess::HasExited() {
    if (!exited_ && process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        exitCode_ = static_cast<int>(code);
        exited_ = true;
    }
    return exited_;
}

int FeedProcess::Wait() {
    if (!exited_ && process_ != nullptr) {
        WaitForSingleObject(process_, INFINITE);
        HasExited();
    }
    return exitCode_;
}

bool FeedProcess::RequestStop() {
    // Ctrl-Break to the feed's own process group, which Ctrl-C cannot address.
    return process_ != nullptr && !exited_ &&
           GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId_) != 0;
}

#else

namespace {

std::string FeedProgram() {
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "kest-feed";
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1) + "kest-feed";
}

}  // namespace

FeedProcess::~FeedProcess() {
    if (pid_ > 0 && !exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

bool FeedProcess::Start(const std::vector<std::string>& arguments) {
    const std::string path = FeedProgram();
    std::vector<std::string> texts = {path};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    pid_ = pid;
    return true;
}

bool FeedProcess::HasExited() {
    if (exited_ || pid_ <= 0)
        return exited_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
}

int FeedProcess::Wait() {
    if (!exited_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exited_ = true;
    }
    return exitCode_;
}

bool FeedProcess::RequestStop() {
    return pid_ > 0 && !exited_ && kill(pid_, SIGTERM) == 0;
}

#endif

FeedResult RunFeedProcess(const std::vector<std::string>& arguments) {
    FeedProcess feed;
    FeedResult result;
    if (!feed.Start(arguments))
        return result;
    result.exitCode = feed.Wait();
    result.output = feed.Output();
    result.errors = feed.Errors();
    return result;
}

}  // namespace velmora::kest::camera::testing
