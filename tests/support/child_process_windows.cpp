/*
 * Runs a child through CreateProcessW, reads its output from anonymous pipes and learns of its end
 * from the process handle. Start builds the single command line that Windows takes, hands the
 * child the write ends and gives each read end to a thread that fills output_ or errors_.
 * HasExited and Wait are WaitFor with no time or no limit, and WaitFor alone calls Ended, which
 * joins the readers before exited_ is set, so an ended child's output is complete. Only the
 * captured text has a lock: calls that start, wait for or stop the child must not overlap on one
 * object.
 */
#include <windows.h>

#include <thread>
#include <utility>

#include "tests/support/child_process.h"

namespace velmora::kest::camera::testing {
namespace {

class ScopedHandle {
  public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    // The source is left null, so only one object closes the handle.
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { Reset(); }

    HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void Reset(HANDLE handle = nullptr) {
        if (HANDLE old = std::exchange(handle_, handle))
            CloseHandle(old);
    }

  private:
    HANDLE handle_ = nullptr;
};

struct Pipe {
    ScopedHandle readEnd;
    ScopedHandle writeEnd;
};

// Only the child's end is inheritable.
bool MakePipe(Pipe& pipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return false;
    pipe.readEnd.Reset(readEnd);
    pipe.writeEnd.Reset(writeEnd);
    // CreatePipe made both ends inheritable; the read end is taken back here. If that fails,
    // `pipe` already owns both handles and closes them.
    return SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0) != 0;
}

std::wstring Widen(const std::string& text) {
    // The conversion treats a length of zero as an error, so empty text returns early. Below, the
    // first call only measures and the second fills the string.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// The way back from Widen, by the same two steps.
std::string Narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::string narrow(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(),
                        static_cast<int>(narrow.size()), nullptr, nullptr);
    return narrow;
}

// One argument as the C runtime splits a command line back into argv: quoted when it holds
// white space or a quote, a quote escaped by a backslash, and backslashes doubled only where
// a quote follows them.
void AppendArgument(std::wstring& commandLine, const std::wstring& argument) {
    commandLine += L' ';
    // An empty argument goes on to the quotes: as "" it still counts, while bare it would vanish
    // from argv.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        commandLine += argument;
        return;
    }
    commandLine += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is written once the character after it is known. In a\"b the run is
        // 1 when the quote comes, so 1 * 2 + 1 = 3 backslashes go before it: two stand for the
        // backslash, the third escapes the quote. In a\b c the run stays 1.
        commandLine.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        commandLine += c;
        backslashes = 0;
    }
    commandLine.append(backslashes * 2, L'\\');
    commandLine += L'"';
}

// A terminated child's exit code is the one TerminateProcess gave, not one it chose.
constexpr UINT kKilledExitCode = 1;

}  // namespace

struct ChildProcess::Running {
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    Running(HANDLE processHandle, DWORD processId) : process(processHandle), id(processId) {}
    ~Running() {
        // The child must end before the join, because the readers return only once its write ends
        // are closed. TerminateProcess merely begins the end, hence the wait.
        if (!ended && TerminateProcess(process.Get(), kKilledExitCode))
            WaitForSingleObject(process.Get(), INFINITE);
        JoinReaders();
    }

    // Reads until every holder of the write end has closed it, which the child does on exit.
    void Drain(ScopedHandle readEnd, Captured& into) {
        // The thread owns the read end and closes it when it returns; `into` is only referenced
        // and must outlive the join.
        readers.emplace_back([pipe = std::move(readEnd), &into] {
            char chunk[4096];
            DWORD got = 0;
            // ReadFile fails once the last write end is closed, which is the ordinary way out of
            // this loop.
            while (ReadFile(pipe.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
                into.Append(chunk, got);
        });
    }
    void JoinReaders() {
        for (std::thread& reader : readers)
            reader.join();
        readers.clear();
    }

    ScopedHandle process;
    // Also the id of the child's process group, which RequestStop addresses.
    const DWORD id;
    bool ended = false;
    // Makes WaitFor report -1 in place of the code given to TerminateProcess.
    bool killed = false;
    std::vector<std::thread> readers;
};

ChildProcess::ChildProcess() = default;
ChildProcess::~ChildProcess() = default;

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         ChildOutput output) {
    if (running_)
        return false;
    // The program's name is the first token, read without escapes: quoted as it stands.
    std::wstring commandLine = L"\"" + Widen(program) + L"\"";
    for (const std::string& argument : arguments)
        AppendArgument(commandLine, Widen(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Pipe out;
    Pipe err;
    if (output != ChildOutput::Inherited) {
        // For merged output err stays empty, and both of the child's streams get the one write
        // end.
        if (!MakePipe(out) || (output == ChildOutput::Separate && !MakePipe(err)))
            return false;
        // The flag covers all three standard handles, so the input is passed on explicitly.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = out.writeEnd.Get();
        startup.hStdError = output == ChildOutput::Merged ? out.writeEnd.Get() : err.writeEnd.Get();
    }
    // A process group of its own, so that a Ctrl-Break can address this child alone.
    PROCESS_INFORMATION info{};
    // Handles are inherited only when there are pipe ends to pass on. CreateProcessW may write
    // into the command line, so it gets the string's own buffer, not a constant.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr,
                        output != ChildOutput::Inherited, CREATE_NEW_PROCESS_GROUP, nullptr,
                        nullptr, &startup, &info))
        return false;
    // The thread handle is not needed and closes on return; Running takes over the process handle.
    ScopedHandle thread(info.hThread);
    running_ = std::make_unique<Running>(info.hProcess, info.dwProcessId);
    // Only the child's copies stay open, so that the reads end when it does.
    out.writeEnd.Reset();
    err.writeEnd.Reset();
    if (out.readEnd)
        running_->Drain(std::move(out.readEnd), output_);
    if (err.readEnd)
        running_->Drain(std::move(err.readEnd), errors_);
    return true;
}

// Needs running_ and a child known to have ended, or the join could block for as long as the child
// runs.
void ChildProcess::Ended(int exitCode) {
    running_->ended = true;
    running_->JoinReaders();
    exitCode_ = exitCode;
    exited_ = true;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    if (exited_ || !running_)
        return exited_;
    // A limit beyond what a DWORD holds is no limit.
    const DWORD wait = limit.count() <= 0          ? 0
                       : limit.count() >= INFINITE ? INFINITE
                                                   : static_cast<DWORD>(limit.count());
    if (WaitForSingleObject(running_->process.Get(), wait) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    // Read only after the wait has succeeded: for a running process the call gives STILL_ACTIVE,
    // not an exit code.
    GetExitCodeProcess(running_->process.Get(), &code);
    Ended(running_->killed ? -1 : static_cast<int>(code));
    return true;
}

bool ChildProcess::HasExited() {
    return WaitFor(std::chrono::milliseconds(0));
}

int ChildProcess::Wait() {
    // INFINITE as a count of milliseconds meets WaitFor's upper case, so this wait has no limit.
    if (!exited_ && running_)
        WaitFor(std::chrono::milliseconds(INFINITE));
    return exitCode_;
}

bool ChildProcess::RequestStop() {
    return running_ && !exited_ && GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, running_->id) != 0;
}

void ChildProcess::Kill() {
    if (!running_ || exited_)
        return;
    // Fails for a child that has already ended: its own exit code stands.
    running_->killed = TerminateProcess(running_->process.Get(), kKilledExitCode) != 0;
    Wait();
}

std::string ProgramBesideThisOne(const std::string& program) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the buffer's full size returned, so only a smaller
        // length is a whole path. Otherwise the buffer doubles, 260 to 520 and so on, and the call
        // is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Keeps the folder with its separator: in C:\t\a.exe the last one is at index 4, so 5
    // characters stay.
    return Narrow(path.substr(0, path.find_last_of(L"\\/") + 1)) + program + ".exe";
}

}  // namespace velmora::kest::camera::testing
