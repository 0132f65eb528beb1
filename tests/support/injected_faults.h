#pragma once

// The fault shim (tests/reliability/fault_shim.c) loaded into a fresh process of the program, watching one scene's
// folder: which calls it fails and how, and the record it keeps of the calls it saw.

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"
#include "scene.h"

namespace swfconv::test {

// What a watched call is made to meet, in the shim's own words.
std::string ErrorFault(int error);                       // fails with error
std::string ShortCountFault(long mostBytes);             // a read or write moves at most mostBytes
inline constexpr const char* kEarlyEndFault = "z";       // a read ends, a write moves nothing, no error
inline constexpr const char* kHoldFault = "h";           // the call never returns: the process waits to be killed
inline constexpr const char* kHoldAfterOpenFault = "a";  // an open is made, then held as kHoldFault holds

struct TFault {
    long at = 0;  // the watched call that fails with error, from 1; 0: none
    int error = EIO;
    std::string plan;   // further faults, "<at>:<how>,..."; empty: none
    std::string calls;  // only these count; empty: every watched call
    bool namedTemporary = false;
    std::string log;
    // Runs in the child last before the program starts, to make it another user (privileges.h);
    // empty: the test's own.
    std::function<void()> becomeUser;
};

// Starts the program as a fresh process with the shim watching the scene's folder.
TChildSetup WithFault(const TScene& scene, const TFault& fault);

// A watched call as the shim's log records it.
struct TLoggedCall {
    long number = 0;
    std::string name;
    std::string fault;  // how it was made to fail; empty: it was left alone
};

std::vector<TLoggedCall> ReadFaultLog(const std::string& path);

// How a run whose plan holds one call ended: killed in that call, or on its way elsewhere.
struct THeldRun {
    bool held = false;  // the log showed the hold before the kill
    TRunOutcome outcome;
};

// Runs the program on the scene's input with fault (which logs, and whose plan holds a call with
// hold), waits up to a minute for the hold, calls whileHeld once it is there, then kills the
// program and collects it.
THeldRun KilledWhereHeld(const TScene& scene, const TFault& fault, std::string_view hold = kHoldFault,
                         const std::function<void(const TChildProcess&)>& whileHeld = {});

}  // namespace swfconv::test
