/*
 * Runs children that report on a pipe and gathers how they ended. StartChild() forks and
 * RunProgram() spawns; both hand the pipe's read end to WaitForChild(), which drains it, closes it
 * and then collects the process. TextFromChild() builds on that pair and turns an unsuccessful end
 * into a sentence, while RunCommand() goes its own way through popen().
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "privileges.h"

extern char** environ;

namespace swfconv::test {

namespace {

// Reads errno, so no call that may change it can come between the failure and this.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

bool Report(int fd, const std::string& text) {
    // write() may take only part of the text, so each turn goes on from what is done.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

TChildProcess StartChild(const std::function<int(int reportFd)>& body) {
    int ends[2];
    // Close-on-exec keeps these ends out of programs started elsewhere in the test; a stray copy
    // of the write end would hold back the end of the report.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    TChildProcess child;
    child.started = std::chrono::steady_clock::now();
    child.pid = ::fork();
    if (child.pid < 0) {
        // close() may overwrite errno, which Fail() still has to read.
        const int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        errno = error;
        Fail("fork");
    }
    if (child.pid == 0) {
        ::close(ends[0]);
        const int reportFd = ends[1];
        // Kept by a program the body starts.
        if (::fcntl(reportFd, F_SETFD, 0) != 0) {
            ::_exit(120);
        }
        // Nothing thrown may leave this block, or the child would unwind into its copy of the test
        // and run on as a second one.
        try {
            ::_exit(body(reportFd));
        } catch (const std::exception& failure) {
            Report(reportFd, std::string("setup\t") + failure.what() + "\n");
        } catch (...) {
            Report(reportFd, "setup\tan exception of no standard kind\n");
        }
        ::_exit(122);
    }
    ::close(ends[1]);
    child.reportFd = ends[0];
    return child;
}

TChildEnd WaitForChild(TChildProcess child) {
    TChildEnd end;
    char buffer[4096];
    // The pipe is emptied before the wait: a child with more to report than the pipe holds would
    // block in write() and never end.
    for (;;) {
        const ssize_t got = ::read(child.reportFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        end.report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(child.reportFd);
    int status = 0;
    struct rusage usage {};
    // wait4() gives the usage of this one child, not a total over all children waited for.
    while (::wait4(child.pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            Fail("wait4");
        }
    }
    end.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - child.started).count();
    end.maxRssKiB = usage.ru_maxrss;
    end.exited = WIFEXITED(status);
    end.exitStatus = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

TChildEnd RunChild(const std::function<int(int reportFd)>& body) {
    return WaitForChild(StartChild(body));
}

TChildEnd RunProgram(const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard output stays open across the exec, while both original ends close
    // there.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These point into the caller's strings, which must stay unchanged until the spawn.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    TChildProcess child;
    child.started = std::chrono::steady_clock::now();
    // Spawned, not forked: the child starts without a copy of this process's memory.
    const int spawned = ::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // posix_spawn() returns its error instead of setting errno, so Fail() would name the wrong
    // one.
    if (spawned != 0) {
        ::close(ends[0]);
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    child.reportFd = ends[0];
    return WaitForChild(child);
}

std::string TextFromChild(const std::function<std::string()>& body, const TChildLimits& limits) {
    const TChildEnd end = RunChild([&](int reportFd) {
        // Set before the rights are dropped, so that step counts towards the limit as well.
        if (limits.secondsAllowed > 0) {
            ::alarm(limits.secondsAllowed);
        }
        if (limits.withoutPrivileges) {
            try {
                DropPrivileges();
            } catch (const std::runtime_error&) {
                // Kept apart from the 122 that StartChild() gives for a body that throws.
                return 125;
            }
        }
        return Report(reportFd, body()) ? 0 : 1;
    });
    if (!end.exited) {
        return "child killed by signal " + std::to_string(end.signal);
    }
    if (end.exitStatus != 0) {
        return "child ended with status " + std::to_string(end.exitStatus);
    }
    return end.report;
}

std::string Quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.string()) {
        // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
        // opens them again: it's becomes 'it'\''s'.
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        output = std::strerror(errno);
        return -1;
    }
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    // As a shell counts it: an end by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace swfconv::test
