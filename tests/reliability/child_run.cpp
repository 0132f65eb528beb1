/*
 * Runs the program once, either in the calling process or in a forked child, and records how it
 * ended: exit status or signal, failure report, messages and peak memory. In a child, the outcome
 * travels as tab-separated lines through a pipe, which the parent reads to its end before it reaps
 * the child and rebuilds the outcome. Each child started must be waited for exactly once, because
 * the wait both closes the pipe and collects the process.
 */
#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "program.h"
#include "scripted_desktop.h"

namespace swfconv::test {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must be called directly after the failed call.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

constexpr int kChildOutcomeFd = 3;

}  // namespace

// Returns the /proc path, such as "/proc/123/fd/5", not the link's target, because an unnamed file
// can be reached only through its descriptor. The slash added to the folder keeps "/tmp/ab" from
// matching "/tmp/a". If the process is already gone, the loop has no entries and the result is
// empty.
std::optional<std::string> FileBeingWrittenBy(pid_t pid, const fs::path& folder, const std::string& input) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        // The process may close a descriptor between the listing and this read; such an entry is
        // skipped.
        const std::string target = fs::read_symlink(entry.path(), unreadable).string();
        // An unnamed file shows as "<folder>/#<inode> (deleted)", a named one under its name.
        if (!unreadable && target != input && target.starts_with(folder.string() + "/")) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

std::string TRunOutcome::Describe() const {
    std::ostringstream text;
    if (exited) {
        text << "exit status " << exitStatus;
    } else {
        text << "killed by signal " << signal;
    }
    if (failureKind) {
        text << ", report " << *failureKind << " \"" << failureMessage.value_or("") << "\"";
    }
    for (const std::string& info : infoMessages) {
        text << ", message \"" << info << "\"";
    }
    return text.str();
}

TRunOutcome RunProgramHere(const std::string& path, const std::function<void()>& beforeChoosing) {
    TScriptedDesktop desktop(path);
    desktop.beforeChoosing = beforeChoosing;
    TRunOutcome outcome;
    outcome.exitStatus = RunProgram(desktop);
    outcome.exited = true;
    outcome.failureKind = desktop.failureKind;
    outcome.failureMessage = desktop.failureMessage;
    outcome.infoMessages = desktop.messages;
    return outcome;
}

void WriteOutcome(int fd, const TRunOutcome& outcome) {
    std::string text = "status\t" + std::to_string(outcome.exitStatus) + "\n";
    if (outcome.failureKind) {
        text += "report\t" + *outcome.failureKind + "\t" + outcome.failureMessage.value_or("") + "\n";
    }
    for (const std::string& info : outcome.infoMessages) {
        text += "info\t" + info + "\n";
    }
    // One write may take only part of the text, so the rest is sent from where the last one
    // stopped.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

// Takes only the report and the messages. The status line and a "setup" line are passed over,
// since WaitForChild has the exit status from the system.
void ParseOutcome(const std::string& text, TRunOutcome& outcome) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        const std::string tag = line.substr(0, tab);
        // Without a tab, tab + 1 would wrap round to 0 and return the whole line, so that case is
        // handled apart.
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (tag == "report") {
            const auto second = rest.find('\t');
            outcome.failureKind = rest.substr(0, second);
            outcome.failureMessage = second == std::string::npos ? std::string() : rest.substr(second + 1);
        } else if (tag == "info") {
            outcome.infoMessages.push_back(rest);
        }
    }
}

TChild StartProgramInChild(const std::string& path, const TChildSetup& setup) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        // dup2 clears close-on-exec, so a fresh program inherits the report pipe as descriptor 3.
        if (::dup2(fds[1], kChildOutcomeFd) < 0) {
            ::_exit(120);
        }
        // No standard exception may leave this block: it would unwind into the child's copy of the
        // test runner, which would then carry on with the tests.
        try {
            if (setup.prepare) {
                setup.prepare();
            }
            // Limits set by prepare outlast the exec, but beforeChoosing cannot cross it and runs
            // only in the plain fork.
            if (setup.freshProcess) {
                const std::string fd = std::to_string(kChildOutcomeFd);
                ::execl(RELIABILITY_CONVERT_ONCE, RELIABILITY_CONVERT_ONCE, path.c_str(), fd.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(121);
            }
            const TRunOutcome outcome = RunProgramHere(path, setup.beforeChoosing);
            WriteOutcome(kChildOutcomeFd, outcome);
            ::_exit(outcome.exitStatus);
        } catch (const std::exception& failure) {
            // A failure outside our kinds (the test's own set-up): a distinct status, never 0 or 1.
            const std::string text = std::string("setup\t") + failure.what() + "\n";
            [[maybe_unused]] const ssize_t ignored = ::write(kChildOutcomeFd, text.data(), text.size());
            ::_exit(122);
        }
    }
    ::close(fds[1]);
    // The parent's write end must be closed by now, or the read in WaitForChild would never meet
    // the end of the pipe.
    return {pid, fds[0]};
}

// Reads before waiting: a child with more to say than the pipe holds would block in its write and
// never exit.
TRunOutcome WaitForChild(TChild child) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(child.outcomeFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(child.outcomeFd);
    int status = 0;
    struct rusage usage {};
    while (::wait4(child.pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            Fail("wait4");
        }
    }
    TRunOutcome outcome;
    ParseOutcome(text, outcome);
    outcome.maxRssKiB = usage.ru_maxrss;
    outcome.exited = WIFEXITED(status);
    // A child killed by signal 9 gives exited false, status -1 and signal 9; one that ends with
    // 122 gives true, 122 and 0.
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

TRunOutcome RunProgramInChild(const std::string& path, const TChildSetup& setup) {
    return WaitForChild(StartProgramInChild(path, setup));
}

}  // namespace swfconv::test
