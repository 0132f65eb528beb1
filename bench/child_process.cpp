/*
 * Starts a program with its standard output tied to a pipe, drains that pipe to its end, then
 * reaps the child and returns its exit status, elapsed time, peak memory and text. The drain comes
 * before the wait because a child that fills the pipe blocks in its write and cannot exit. Small
 * owner types close the descriptors and free the spawn actions when an error is thrown as well as
 * on return.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace swfconv::bench {

namespace {

// Closes a descriptor on every path.
class TDescriptor {
public:
    explicit TDescriptor(int fd = -1) noexcept : fd_(fd) {}
    ~TDescriptor() { Close(); }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const noexcept { return fd_; }
    void Close() noexcept {
        // A negative value means nothing is held, so the destructor's Close after an explicit one
        // does nothing.
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Frees the spawn file actions on every path.
class TSpawnActions {
public:
    TSpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    TSpawnActions(const TSpawnActions&) = delete;
    TSpawnActions& operator=(const TSpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

}  // namespace

TChildResult RunChild(const std::vector<std::string>& arguments) {
    int ends[2];
    // Both ends are close-on-exec, so the child keeps only the copy that dup2 puts on its standard
    // output, which does not inherit the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    TDescriptor readEnd(ends[0]);
    TDescriptor writeEnd(ends[1]);
    TSpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    TChildResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    // The parent's copy has to go before reading starts: while a write end is open here, read
    // would never report the end.
    writeEnd.Close();
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(readEnd.Get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.standardOutput.append(chunk, static_cast<std::size_t>(got));
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
        }
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports the maximum resident set in KiB.
    result.peakRssBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
    return result;
}

}  // namespace swfconv::bench
