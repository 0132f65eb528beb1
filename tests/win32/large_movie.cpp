// One conversion by the real SwfConv.exe, its dialogs answered from outside as in the end-to-end
// tests, measured: for scripts/large-movie.sh, which finds the largest movie the program converts.
// Not a test of its own.
//
// Usage: win32_large_movie SWFCONV_EXE MOVIE
// Prints one line: "converted|failed SECONDS TEXT", where SECONDS runs from the press of Open to the
// message or failure report, and TEXT is the message or the report on one line. (Wine tells nothing
// true of another process's memory; the script reads it from the host.) The exit status is 0 when
// the program ended with the status its window promised (0 after the message, 1 after the report),
// 2 otherwise.
#include "swfconv_driver.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "files.h"
#include "message_window.h"

namespace {

using namespace swfconv;
using namespace swfconv::test;

// Long enough for compressing the largest movie a 32-bit process can hold, under Wine.
constexpr DWORD kConversionMs = 30 * 60 * 1000;

std::wstring FullPath(const wchar_t* path) {
    const DWORD length = ::GetFullPathNameW(path, 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    full.resize(::GetFullPathNameW(path, length, full.data(), nullptr));
    return full;
}

std::string OneLine(const std::wstring& text) {
    std::wstring line;
    for (const wchar_t c : text) {
        line += (c == L'\r' || c == L'\n') ? L' ' : c;
    }
    return ToUtf8(line);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: win32_large_movie SWFCONV_EXE MOVIE\n");
        return 2;
    }
    TSwfConvProcess program(FullPath(argv[1]));
    HWND open = program.WaitForDialog();
    if (open == nullptr || !IsOpenDialog(open)) {
        std::fprintf(stderr, "no open dialog\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    ChooseInOpenDialog(open, FullPath(argv[2]));
    if (!program.WaitUntilGone(open)) {
        std::fprintf(stderr, "the open dialog stayed\n");
        return 2;
    }
    HWND answer = WaitForOutcome(program, open, kConversionMs);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (answer == nullptr) {
        std::fprintf(stderr, "neither message nor report\n");
        return 2;
    }
    HWND message = ::GetDlgItem(answer, swfconv::kMessageTextId);
    const bool converted = message != nullptr;
    const std::string text = OneLine(WindowText(converted ? message : ::GetDlgItem(answer, kMessageBoxText)));
    PressButton(answer, IDOK);
    const std::optional<DWORD> status = program.WaitForExit();
    std::printf("%s %.1f %s\n", converted ? "converted" : "failed", took.count(), text.c_str());
    return status == (converted ? 0u : 1u) ? 0 : 2;
}
