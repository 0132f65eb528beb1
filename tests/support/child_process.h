#pragma once

// Processes a test starts: a function run in a forked copy of the test, a program or a shell
// command, each with a pipe on which it reports, and what it left behind when it ended. The one
// command runner of the tests. POSIX only.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace swfconv::test {

// A started child and the read end of the pipe on which it reports.
struct TChildProcess {
    pid_t pid = -1;
    int reportFd = -1;
    std::chrono::steady_clock::time_point started;
};

// How a child ended and what it reported.
struct TChildEnd {
    bool exited = false;  // false: ended by a signal
    int exitStatus = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string report;      // everything written on the report pipe
    long maxRssKiB = 0;      // the child's peak resident set, as wait4 gives it
    double wallSeconds = 0;  // from the start to the end
};

// Forks; the child runs body with the write end of its report pipe, and ends with body's result at
// once (_exit: no handlers run and none of this process's buffers are written twice). A program the
// body starts keeps that descriptor. A body that throws ends the child with status 122, after
// reporting "setup\t" and what it threw. Raises std::runtime_error when no child can start.
TChildProcess StartChild(const std::function<int(int reportFd)>& body);
// Reads the child's report to its end and waits for it to end.
TChildEnd WaitForChild(TChildProcess child);
// Both in one.
TChildEnd RunChild(const std::function<int(int reportFd)>& body);

// Runs the program arguments[0] with the other arguments as a fresh process (posix_spawn), its
// standard output as the report. Its peak resident set includes this process's at the start (exec
// keeps the high-water mark of the memory it replaces): start programs to be measured from a small
// process.
TChildEnd RunProgram(const std::vector<std::string>& arguments);

// Runs command with /bin/sh, its standard error with its output; gives its exit status (128 and the
// signal's number where a signal ended it) and fills output with what it printed.
int RunCommand(const std::string& command, std::string& output);
// The path quoted for /bin/sh.
std::string Quoted(const std::filesystem::path& path);

// Writes text on fd in full; false when it cannot. For a child's report.
bool Report(int fd, const std::string& text);

// What a child computing a text may do.
struct TChildLimits {
    // Give up root's rights first (privileges.h), where this is root.
    bool withoutPrivileges = false;
    // Ended by SIGALRM after this long; 0: never.
    unsigned secondsAllowed = 0;
};

// The text body gives, computed in a child within limits; where the child ends otherwise than with
// its text, a description of how it ended. body must not use GoogleTest's checks: a child's failures
// would be lost.
std::string TextFromChild(const std::function<std::string()>& body, const TChildLimits& limits = {});

}  // namespace swfconv::test
