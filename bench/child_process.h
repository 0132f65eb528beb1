#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfconv::bench {

// What a finished child process left behind.
struct TChildResult {
    int exitStatus = -1;            // the exit code, or -1 when it died from a signal
    double wallSeconds = 0;         // from spawning to reaping
    std::int64_t peakRssBytes = 0;  // its maximum resident set, from wait4
    std::string standardOutput;
};

// Runs program with arguments (argv[0] included) as a fresh process and waits for it. The
// peak includes the spawning process's own resident set at the time of the spawn (exec keeps the
// high-water mark of the memory it replaces), so spawn from a small process.
// Raises std::runtime_error when it cannot be started.
TChildResult RunChild(const std::vector<std::string>& arguments);

}  // namespace swfconv::bench
