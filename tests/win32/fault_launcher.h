#pragma once

// Starts the real SwfConv.exe with fault_hook.dll loaded into it before its first instruction, and
// follows the run to its end: the file the hook chose in place of the open dialog, the faults of a
// plan (fault_hook.c says how they are written), and the window the program then showed, which the
// hook answered with OK in its place. (Answered from outside, every window would cost two seconds
// under Wine without a window manager, which waits that long for the window to be withdrawn.)

#include "win32_api.h"

#include <string>
#include <vector>

namespace swfconv::test {

// What the hook is told, through the environment the program starts with.
struct TFaultPlan {
    // The file the open dialog gives back, without being shown.
    std::wstring chosen;
    // SWFCONV_FAULT_CALLS: only these calls count; empty: all.
    std::string calls = {};
    // SWFCONV_FAULT_PLAN and SWFCONV_FAULT_AFTER; empty: no fault, a clean run.
    std::string plan = {};
    std::string after = {};
};

// One line of the hook's log: the call's number, its name, the fault it met ("-" for none) and the
// file, handle or size it concerned.
struct TLoggedCall {
    long number;
    std::string name;
    std::string how;
    std::string what;
};

enum class TFaultedEnd {
    feMessage,        // the message window (success, or not an SWF file), answered
    feFailureReport,  // the failure report's box, answered
    feKilled,         // held in the planned call and killed there
    feNoWindow,       // ended without showing anything
    feOtherWindow,    // showed something else (a runtime's abort box), or more than one message
    feHung,           // did not end in time: killed
};
using enum TFaultedEnd;

struct TFaultedRun {
    TFaultedEnd end = feHung;
    // The caption and the text of the message or the report; for another window, all its texts.
    std::string caption;
    std::string text;
    DWORD exitStatus = 0;
    std::vector<TLoggedCall> calls;

    // The end, the status and the text, for a test's failure message.
    std::string Describe() const;
    // Whether the call numbered at met how: the plan's fault came true.
    bool Met(long at, const std::string& how) const;
};

// Where SwfConv.exe and fault_hook.dll are; set once, by the test program's main.
void SetFaultedProgram(const std::wstring& swfConvExe, const std::wstring& hookLibrary);

// Runs the program once under plan. Raises std::runtime_error when it cannot be started with the
// hook in it.
TFaultedRun RunWithFaults(const TFaultPlan& plan);

}  // namespace swfconv::test
