/*
 * Runs the program in a child process with the fault shim preloaded and follows it through the
 * shim's log. WithFault turns a TFault into environment variables for that child; KilledWhereHeld
 * starts it, polls the log for the hold, then kills and collects it. The log is the only sign of a
 * hold, so a fault given to KilledWhereHeld must name one.
 */
#include "injected_faults.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace swfconv::test {

namespace {

// Whether the shim holds the program of child in a call met with hold, as the log at log says;
// false once it ended without, or after a minute.
bool WaitUntilHeld(const TChildProcess& child, const std::string& log, std::string_view hold) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const TLoggedCall& call : ReadFaultLog(log)) {
            if (call.fault == hold) {
                return true;
            }
        }
        // WNOHANG reports success even while the child still runs, leaving si_pid zero, hence the
        // cleared struct and the comparison of pids. WNOWAIT leaves an ended child uncollected, so
        // that WaitForProgram can still get its status.
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == child.pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) of "x" + std::to_string(n).
std::string Tagged(char tag, long value) {
    std::string text(1, tag);
    text += std::to_string(value);
    return text;
}

}  // namespace

// Gives the part after the colon in a plan entry: error 5 becomes "e5", as in "3:e5" for the third
// call.
std::string ErrorFault(int error) {
    return Tagged('e', error);
}

std::string ShortCountFault(long mostBytes) {
    return Tagged('s', mostBytes);
}

TChildSetup WithFault(const TScene& scene, const TFault& fault) {
    TChildSetup setup;
    setup.freshProcess = true;
    const std::string folder = scene.folder.Path().string();
    // Captured by value, since the function runs after WithFault has returned.
    setup.prepare = [folder, fault] {
        ::setenv("LD_PRELOAD", RELIABILITY_FAULT_SHIM, 1);
        ::setenv("SWFCONV_FAULT_FOLDER", folder.c_str(), 1);
        ::setenv("SWFCONV_FAULT_AT", std::to_string(fault.at).c_str(), 1);
        ::setenv("SWFCONV_FAULT_ERRNO", std::to_string(fault.error).c_str(), 1);
        if (!fault.plan.empty()) {
            ::setenv("SWFCONV_FAULT_PLAN", fault.plan.c_str(), 1);
        }
        if (!fault.calls.empty()) {
            ::setenv("SWFCONV_FAULT_CALLS", fault.calls.c_str(), 1);
        }
        if (fault.namedTemporary) {
            ::setenv("SWFCONV_FAULT_NO_TMPFILE", "1", 1);
        }
        if (!fault.log.empty()) {
            ::setenv("SWFCONV_FAULT_LOG", fault.log.c_str(), 1);
        }
        // Under AddressSanitizer its runtime wants to be the first library; the shim must be.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        // Options already set are kept, and the new one follows after a colon.
        const std::string options = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        if (fault.becomeUser) {
            fault.becomeUser();
        }
    };
    return setup;
}

// A log that does not exist yet gives an empty list, so polling can begin before the shim has
// written anything.
std::vector<TLoggedCall> ReadFaultLog(const std::string& path) {
    std::vector<TLoggedCall> calls;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        TLoggedCall call;
        // "12 write h" fills all three fields; "12 write" leaves fault empty, and a line without a
        // number and a name is skipped.
        if (fields >> call.number >> call.name) {
            fields >> call.fault;
            calls.push_back(call);
        }
    }
    return calls;
}

THeldRun KilledWhereHeld(const TScene& scene, const TFault& fault, std::string_view hold,
                         const std::function<void(const TChildProcess&)>& whileHeld) {
    const TChildProcess child = StartProgramInChild(scene.input, WithFault(scene, fault));
    THeldRun run;
    // A run that was never held goes on to the kill and the collection too, so no child is left
    // behind.
    run.held = WaitUntilHeld(child, fault.log, hold);
    if (run.held && whileHeld) {
        whileHeld(child);
    }
    ::kill(child.pid, SIGKILL);
    run.outcome = WaitForProgram(child);
    return run;
}

}  // namespace swfconv::test
