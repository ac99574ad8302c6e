#include "tests/kest_host/tool_process.h"

#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace velmora::kest::camera::testing {

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

ToolProcess::~ToolProcess() {
    if (process_ == nullptr)
        return;
    if (!exited_)
        TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
}

bool ToolProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& outputPath) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE output =
        CreateFileW(Widen(outputPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE)
        return false;
    std::wstring path = Widen(program);
    std::wstring commandLine = L"\"" + path + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" \"" + Widen(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(output);
    if (!started)
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
}

bool ToolProcess::HasExited() {
    if (!exited_ && process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        exitCode_ = static_cast<int>(code);
        exited_ = true;
    }
    return exited_;
}

int ToolProcess::Wait() {
    if (!exited_ && process_ != nullptr) {
        WaitForSingleObject(process_, INFINITE);
        HasExited();
    }
    return exitCode_;
}

#else

ToolProcess::~ToolProcess() {
    if (pid_ <= 0 || exited_)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

bool ToolProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& outputPath) {
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        return false;
    pid_ = pid;
    return true;
}

bool ToolProcess::HasExited() {
    if (exited_ || pid_ <= 0)
        return exited_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exited_;
}

int ToolProcess::Wait() {
    if (!exited_ && pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_)
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exited_ = true;
    }
    return exitCode_;
}

#endif

ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& outputPath) {
    ToolResult result;
    ToolProcess process;
    if (!process.Start(program, arguments, outputPath))
        return result;
    result.exitCode = process.Wait();
    // Windows consoles end lines with CR LF; the tests read lines.
    for (char c : ReadWholeFile(outputPath))
        if (c != '\r')
            result.output += c;
    return result;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace velmora::kest::camera::testing
