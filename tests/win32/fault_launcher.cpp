#include "fault_launcher.h"

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "files.h"
#include "scoped_handles.h"
#include "swfconv_driver.h"
#include "temp_folder.h"
#include "window_search.h"

namespace swfconv::test {

namespace {

// A run of the table's small movies ends within a second; this is a hang, even on a loaded machine.
constexpr DWORD kRunMs = 30000;
// Only the search for a window and the check of the deadline wait for this; the end of the process
// and the held event wake the loop at once.
constexpr DWORD kPollMs = 10;

std::wstring gSwfConvExe;
std::wstring gHookLibrary;

// This process's environment without any SWFCONV_FAULT_ variable, then the given ones: the block
// CreateProcessW takes.
std::vector<wchar_t> EnvironmentWith(const std::vector<std::pair<std::wstring, std::wstring>>& variables) {
    std::vector<wchar_t> block;
    wchar_t* own = ::GetEnvironmentStringsW();
    // Each entry ends in a null and the block in an empty entry, so the step is the entry's length
    // plus one.
    for (const wchar_t* entry = own; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        if (std::wstring_view(entry).starts_with(L"SWFCONV_FAULT_")) {
            continue;
        }
        block.insert(block.end(), entry, entry + std::wcslen(entry) + 1);
    }
    ::FreeEnvironmentStringsW(own);
    for (const auto& [name, value] : variables) {
        // An empty value leaves the variable out altogether; as inherited ones were dropped above,
        // the hook then finds it unset.
        if (value.empty()) {
            continue;
        }
        const std::wstring entry = name + L"=" + value;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    // The second null in a row, which ends the block.
    block.push_back(L'\0');
    return block;
}

// Makes the suspended process load the library before anything of its own runs.
void LoadInto(HANDLE process, const std::wstring& library) {
    // In bytes and with the terminating null: a path of 8 characters takes (8 + 1) * 2 = 18.
    const SIZE_T size = (library.size() + 1) * sizeof(wchar_t);
    void* remote = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr || !::WriteProcessMemory(process, remote, library.c_str(), size, nullptr)) {
        throw std::runtime_error("cannot hand the library's name over, error " + std::to_string(::GetLastError()));
    }
    // kernel32 lies at the same address in every process of a session.
    const auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
    // LoadLibraryW takes one pointer and returns a pointer-sized value, so it can serve as a
    // thread's start routine. Its argument has to lie in the target's memory, hence the copy
    // above.
    const TKernelHandle thread(::CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr));
    DWORD module = 0;
    // The thread's exit code is what LoadLibraryW returned, so 0 means that the library was
    // refused. The remote string is not released on a failure; the caller ends the whole process
    // then.
    if (!thread.IsValid() || ::WaitForSingleObject(thread.Get(), kRunMs) != WAIT_OBJECT_0 ||
        !::GetExitCodeThread(thread.Get(), &module) || module == 0) {
        throw std::runtime_error("the library did not load into SwfConv.exe");
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
}

// The visible top-level window of the process, if it shows one.
HWND ShownWindow(DWORD processId) {
    return FindShownWindow([processId](HWND window) { return ProcessOf(window) == processId; });
}

// A window's caption and the texts of its controls, for a failure message.
std::string EverythingIn(HWND window) {
    std::string text = ToUtf8(WindowText(window));
    for (HWND control : Descendants(window)) {
        text += " | " + ToUtf8(WindowText(control));
    }
    return text;
}

// A line "12 ReadFile - C:\\a b.swf" gives number 12, name "ReadFile", how "-" and the rest,
// blanks included, as what. A log that does not exist gives no calls.
std::vector<TLoggedCall> ReadLog(const std::filesystem::path& log) {
    std::vector<TLoggedCall> calls;
    std::ifstream lines(log, std::ios::binary);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        TLoggedCall call{};
        fields >> call.number >> call.name >> call.how;
        std::getline(fields >> std::ws, call.what);
        calls.push_back(std::move(call));
    }
    return calls;
}

// Turns \r, \n and \t back into the characters they stand for; before anything else the backslash
// is dropped, so a doubled one becomes one. A single backslash at the very end is kept.
std::string Unescaped(const std::string& text) {
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) {
            const char next = text[++at];
            plain += next == 'r' ? '\r' : next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            plain += text[at];
        }
    }
    return plain;
}

// What the hook answered in the program's place; more than one window is an end of its own.
void ReadAnswers(const std::filesystem::path& answers, TFaultedRun& run) {
    std::ifstream lines(answers, std::ios::binary);
    int windows = 0;
    for (std::string line; std::getline(lines, line); ++windows) {
        // In "message<tab>Swfconv<tab>Hallo" the tabs are at 7 and 15: the caption is the 15 - 7 -
        // 1 = 7 characters from 8 on, the text starts at 16. A tab inside a caption has to come
        // escaped, or it would split the line early.
        const std::size_t kindEnd = line.find('\t');
        const std::size_t captionEnd = line.find('\t', kindEnd + 1);
        if (kindEnd == std::string::npos || captionEnd == std::string::npos) {
            throw std::runtime_error("the hook's answers cannot be read: " + line);
        }
        const std::string kind = line.substr(0, kindEnd);
        run.caption = Unescaped(line.substr(kindEnd + 1, captionEnd - kindEnd - 1));
        run.text = Unescaped(line.substr(captionEnd + 1));
        run.end = kind == "message" ? feMessage : feFailureReport;
    }
    if (windows > 1) {
        run.end = feOtherWindow;
        run.text = std::to_string(windows) + " windows, the last: " + run.text;
    }
}

const char* EndName(TFaultedEnd end) {
    switch (end) {
        case feMessage:
            return "message";
        case feFailureReport:
            return "failure report";
        case feKilled:
            return "killed while held";
        case feNoWindow:
            return "ended without a window";
        case feOtherWindow:
            return "another window";
        case feHung:
            return "hung";
    }
    return "?";
}

}  // namespace

std::string TFaultedRun::Describe() const {
    return std::string(EndName(end)) + ", status " + std::to_string(exitStatus) + ": " + text;
}

// The first call with the number decides. A how of "32x2" is compared as "32"; without an x, find
// gives npos and the whole of how is compared.
bool TFaultedRun::Met(long at, const std::string& how) const {
    // The log names a refusal that passes by its error alone.
    const std::string logged = how.substr(0, how.find('x'));
    for (const TLoggedCall& call : calls) {
        if (call.number == at) {
            return call.how == logged;
        }
    }
    return false;
}

void SetFaultedProgram(const std::wstring& swfConvExe, const std::wstring& hookLibrary) {
    gSwfConvExe = swfConvExe;
    gHookLibrary = hookLibrary;
}

TFaultedRun RunWithFaults(const TFaultPlan& plan) {
    const TTempFolder scratch;
    const std::filesystem::path log = scratch / "calls.log";
    const std::filesystem::path answers = scratch / "answers";
    static LONG runs = 0;
    // The process id and the counter keep the name apart from those of other test programs and of
    // earlier runs in this one.
    const std::wstring heldName = L"Local\\swfconv-fault-held-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(::InterlockedIncrement(&runs));
    const TKernelHandle held(::CreateEventW(nullptr, TRUE, FALSE, heldName.c_str()));
    std::vector<wchar_t> environment = EnvironmentWith({{L"SWFCONV_FAULT_CHOOSE", plan.chosen},
                                                        {L"SWFCONV_FAULT_CALLS", ToWide(plan.calls)},
                                                        {L"SWFCONV_FAULT_PLAN", ToWide(plan.plan)},
                                                        {L"SWFCONV_FAULT_AFTER", ToWide(plan.after)},
                                                        {L"SWFCONV_FAULT_LOG", log.wstring()},
                                                        {L"SWFCONV_FAULT_ANSWERS", answers.wstring()},
                                                        {L"SWFCONV_FAULT_HELD", heldName}});
    // A crash ends the process at once instead of waiting behind the debugger's box.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets a buffer of its own; the quotes
    // keep a path with blanks one argument.
    std::wstring commandLine = L"\"" + gSwfConvExe + L"\"";
    if (!::CreateProcessW(gSwfConvExe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                          &started)) {
        throw std::runtime_error("cannot start SwfConv.exe, error " + std::to_string(::GetLastError()));
    }
    const TKernelHandle process(started.hProcess);
    const TKernelHandle thread(started.hThread);
    try {
        // Without the catch, a failed load would leave the suspended process behind for good.
        LoadInto(process.Get(), gHookLibrary);
    } catch (...) {
        ::TerminateProcess(process.Get(), 99);
        throw;
    }
    ::ResumeThread(thread.Get());

    TFaultedRun run;
    // Stands for a process that ended by itself, until ReadAnswers finds out which window it had
    // shown.
    run.end = feNoWindow;
    const ULONGLONG deadline = ::GetTickCount64() + kRunMs;
    for (;;) {
        const HANDLE waits[] = {process.Get(), held.Get()};
        // With both signalled, the lower index is returned: a program that has already ended is
        // not counted as held.
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, kPollMs);
        if (woke == WAIT_OBJECT_0) {
            break;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            ::TerminateProcess(process.Get(), 9);
            run.end = feKilled;
            break;
        }
        if (::GetTickCount64() > deadline) {
            ::TerminateProcess(process.Get(), 99);
            run.end = feHung;
            break;
        }
        // The hook answers the program's own windows without showing them: anything shown is
        // something else, a runtime's abort box or a crash.
        if (HWND window = ShownWindow(started.dwProcessId)) {
            run.text = EverythingIn(window);
            ::TerminateProcess(process.Get(), 99);
            run.end = feOtherWindow;
            break;
        }
    }
    ::WaitForSingleObject(process.Get(), kRunMs);
    ::GetExitCodeProcess(process.Get(), &run.exitStatus);
    // Termination only starts with TerminateProcess, so the log is read after the wait for the
    // process.
    run.calls = ReadLog(log);
    // The other ends were settled in the loop, and the answers must not overwrite them.
    if (run.end == feNoWindow) {
        ReadAnswers(answers, run);
    }
    return run;
}

}  // namespace swfconv::test
