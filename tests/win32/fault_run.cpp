// One run of the real SwfConv.exe under a fault plan, by hand: what the table of
// win32_fault_test.cpp does for each of its cases, with the run's calls listed. Not a test of its
// own.
//
// Usage: win32_fault_run SWFCONV_EXE FAULT_HOOK_DLL MOVIE [PLAN [CALLS [AFTER]]]
// (fault_hook.c says how PLAN, CALLS and AFTER are written.) Prints how the run ended, then one line
// per counted call: "<number> <name> <fault or -> <what it concerned>". The exit status is the
// program's.
#include "fault_launcher.h"

#include <cstdio>
#include <string>

namespace {

std::wstring FullPath(const wchar_t* path) {
    const DWORD length = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    full.resize(::GetFullPathNameW(path, length, full.data(), nullptr));
    return full;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace swfconv;
    using namespace swfconv::test;
    if (argc < 4 || argc > 7) {
        std::fprintf(stderr, "usage: win32_fault_run SWFCONV_EXE FAULT_HOOK_DLL MOVIE [PLAN [CALLS [AFTER]]]\n");
        return 2;
    }
    SetFaultedProgram(FullPath(argv[1]), FullPath(argv[2]));
    TFaultPlan plan{.chosen = FullPath(argv[3])};
    plan.plan = argc > 4 ? ToUtf8(argv[4]) : "";
    plan.calls = argc > 5 ? ToUtf8(argv[5]) : "";
    plan.after = argc > 6 ? ToUtf8(argv[6]) : "";
    const TFaultedRun run = RunWithFaults(plan);
    std::printf("%s\n", run.Describe().c_str());
    for (const TLoggedCall& call : run.calls) {
        std::printf("%ld %s %s %s\n", call.number, call.name.c_str(), call.how.c_str(), call.what.c_str());
    }
    return static_cast<int>(run.exitStatus);
}
