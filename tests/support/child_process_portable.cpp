/*
 * Runs a child through posix_spawnp, captures its output through pipes and reaps it with waitpid.
 * Start ties the child's standard streams to the write ends and gives each read end to a thread
 * that fills output_ or errors_. HasExited and Wait each reap the child and then go through Ended,
 * which joins the readers before exited_ is set, so an ended child's output is complete. Only the
 * captured text has a lock: calls that start, wait for or stop the child must not overlap on one
 * object.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>
#include <utility>

#include "tests/support/child_process.h"

extern char** environ;

namespace velmora::kest::camera::testing {
namespace {

class ScopedFd {
  public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : fd_(fd) {}
    // The source is left at -1, so only one object closes the descriptor.
    ScopedFd(ScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

  private:
    // -1 stands for none, because 0 is a valid descriptor.
    int fd_ = -1;
};

struct Pipe {
    ScopedFd readEnd;
    ScopedFd writeEnd;
};

// Close-on-exec on both ends: the child gets its end only as the descriptor it is dup'ed to,
// and no other child started meanwhile inherits either.
bool MakePipe(Pipe& pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pipe.readEnd.Reset(ends[0]);
    pipe.writeEnd.Reset(ends[1]);
    return true;
}

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }

    // Only records the dup2, which the child performs while it is spawned; `from` must stay open
    // until then.
    bool Dup(const ScopedFd& from, int to) {
        return posix_spawn_file_actions_adddup2(&actions_, from.Get(), to) == 0;
    }
    const posix_spawn_file_actions_t* Get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

int ExitCodeOf(int status) {
    // An exit with 3 gives 3; an end by SIGKILL gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

struct ChildProcess::Running {
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    explicit Running(pid_t id) : pid(id) {}
    ~Running() {
        // The kill comes before the join, because the readers return only once the child's write
        // ends are closed. The waitpid leaves no zombie behind.
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        JoinReaders();
    }

    // Reads until every holder of the write end has closed it, which the child does on exit.
    void Drain(ScopedFd readEnd, Captured& into) {
        // The thread owns the read end and closes it when it returns. `into` is only referenced,
        // so it must outlive the join.
        readers.emplace_back([fd = std::move(readEnd), &into] {
            char chunk[4096];
            for (;;) {
                const ssize_t got = read(fd.Get(), chunk, sizeof chunk);
                if (got > 0)
                    into.Append(chunk, static_cast<std::size_t>(got));
                else if (got == 0 || errno != EINTR)
                    return;
            }
        });
    }
    void JoinReaders() {
        for (std::thread& reader : readers)
            reader.join();
        readers.clear();
    }

    const pid_t pid;
    // Once waited for, the id may belong to another process: never signalled again.
    bool reaped = false;
    std::vector<std::thread> readers;
};

ChildProcess::ChildProcess() = default;
ChildProcess::~ChildProcess() = default;

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         ChildOutput output) {
    if (running_)
        return false;
    std::vector<std::string> texts = {program};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // These pointers lead into `texts`, which must not change until the spawn is done. The
    // program's name comes first as argv[0], and a null ends the list.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    FileActions actions;
    Pipe out;
    Pipe err;
    if (output != ChildOutput::Inherited) {
        if (!MakePipe(out) || !actions.Dup(out.writeEnd, STDOUT_FILENO))
            return false;
        if (output == ChildOutput::Merged) {
            if (!actions.Dup(out.writeEnd, STDERR_FILENO))
                return false;
        } else if (!MakePipe(err) || !actions.Dup(err.writeEnd, STDERR_FILENO)) {
            return false;
        }
    }
    pid_t pid = -1;
    // posix_spawnp returns an error number, so only zero is success. After a failure running_
    // stays empty, and Wait then answers -1 at once.
    if (posix_spawnp(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ) != 0)
        return false;
    running_ = std::make_unique<Running>(pid);
    // Only the child's copies stay open, so that the reads end when it does.
    out.writeEnd.Reset();
    err.writeEnd.Reset();
    // Empty when the output is inherited; err's read end is empty for merged output too.
    if (out.readEnd)
        running_->Drain(std::move(out.readEnd), output_);
    if (err.readEnd)
        running_->Drain(std::move(err.readEnd), errors_);
    return true;
}

// Needs running_ and a child already waited for. The join comes before exited_ so that whoever
// sees the end can read all the output.
void ChildProcess::Ended(int exitCode) {
    running_->reaped = true;
    running_->JoinReaders();
    exitCode_ = exitCode;
    exited_ = true;
}

bool ChildProcess::HasExited() {
    if (exited_ || !running_)
        return exited_;
    int status = 0;
    // The answer is 0 while the child still runs; its pid means that this call has reaped it.
    if (waitpid(running_->pid, &status, WNOHANG) == running_->pid)
        Ended(ExitCodeOf(status));
    return exited_;
}

bool ChildProcess::WaitFor(std::chrono::milliseconds limit) {
    // waitpid has no time limit; a short poll costs the tests nothing they would notice.
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (!HasExited() && running_ && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks once more, so that an end during the last sleep still counts.
    return HasExited();
}

int ChildProcess::Wait() {
    if (exited_ || !running_)
        return exitCode_;
    int status = 0;
    pid_t result = -1;
    do {
        result = waitpid(running_->pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // If waitpid fails for good, the child still counts as ended, with -1, and is not waited for
    // again.
    Ended(result == running_->pid ? ExitCodeOf(status) : -1);
    return exitCode_;
}

bool ChildProcess::RequestStop() {
    return running_ && !exited_ && kill(running_->pid, SIGTERM) == 0;
}

void ChildProcess::Kill() {
    if (!running_ || exited_)
        return;
    kill(running_->pid, SIGKILL);
    // Reaps the child and gives -1 for the signal; a child that had already exited by itself keeps
    // its own code.
    Wait();
}

std::string ProgramBesideThisOne(const std::string& program) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // Never the bare name: the search path could find another program of that name.
    if (length <= 0)
        return {};
    // readlink writes no terminating null, so the length bounds the text.
    const std::string path(self, static_cast<std::size_t>(length));
    // For /b/tests/run the last slash is at index 8, so the first 9 characters, /b/tests/, are
    // kept.
    return path.substr(0, path.find_last_of('/') + 1) + program;
}

}  // namespace velmora::kest::camera::testing
