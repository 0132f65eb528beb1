#pragma once

// The whole program run by the fault and bad-input suites: here or in a child process with a fault
// applied first, and what the desktop saw of it.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace swfconv::test {

// The /proc path of the temporary in folder that the process pid holds open: the output it is
// writing, named or not. Nothing when there is none.
std::optional<std::string> FileBeingWrittenBy(pid_t pid, const std::filesystem::path& folder);

// What one run of the program ended with, as the desktop saw it.
struct TRunOutcome {
    bool exited = false;  // false: ended by a signal
    int exitStatus = -1;
    int signal = 0;
    std::optional<std::string> failureKind;  // set when a failure report was shown
    std::optional<std::string> failureMessage;
    std::vector<std::string> infoMessages;
    long maxRssKiB = 0;  // the child's peak resident set
    std::string Describe() const;
};

// Runs the program in the calling process through RunProgram with a scripted desktop that chooses
// path, calling beforeChoosing first. Returns the exit status and the outcome.
TRunOutcome RunProgramHere(const std::string& path, const std::function<void()>& beforeChoosing = {});

struct TChildSetup {
    // Runs in the child before the program starts: limits, signals, privileges.
    std::function<void()> prepare;
    // Runs in the child just before the desktop hands back the chosen path (in-process only).
    std::function<void()> beforeChoosing;
    // Starts the program as a fresh process (the convert-once helper) instead of running it in the
    // forked copy of the test: a clean address space for memory limits and peak figures.
    bool freshProcess = false;
};

// Starts the program on path in a child process with setup applied; returns at once.
TChildProcess StartProgramInChild(const std::string& path, const TChildSetup& setup = {});
// Waits for the program's child to end, collecting its outcome, exit and peak resident set.
TRunOutcome WaitForProgram(TChildProcess child);
// Both in one.
TRunOutcome RunProgramInChild(const std::string& path, const TChildSetup& setup = {});

// The outcome as lines on a descriptor, and back.
void WriteOutcome(int fd, const TRunOutcome& outcome);
void ParseOutcome(const std::string& text, TRunOutcome& outcome);

// True when built with AddressSanitizer, whose shadow memory defeats an address-space limit.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace swfconv::test
