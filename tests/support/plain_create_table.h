#pragma once

// The plain-create tables of both platforms: a folder prepared as a row says, its movie converted by
// the whole run, and the run's end held against what a plain create of the output (or a plain open
// of the input) meets there. The row type, the movies and the checks they share; each platform's
// suite holds its own rows. Uses GoogleTest: built only where the tests are.

#include <filesystem>
#include <string>

#include "bytes.h"

namespace swfconv::test {

// 8 header bytes and a little body: a movie that converts.
extern const Bytes kMovie;
// Five bytes of a plain movie: were its body read before the output was refused, the run would
// fail with EReadError instead.
extern const Bytes kTruncatedMovie;
// What a file that already has the output's name holds before the run.
extern const Bytes kKept;

// How the run ends, as a plain create of the output or a plain open of the input would end there.
enum class TRunEnd {
    reConverts,
    reOutputRefused,    // EFCreateError naming the output, with the system's text
    reInputRefused,     // EFOpenError naming the input, with the system's text
    reInputUnreadable,  // EReadError
};
using enum TRunEnd;

template <typename Scene>
struct TPlainCreateRow {
    const char* name;
    // Fills the scene's folder; gives the path to convert.
    std::string (*prepare)(Scene& scene);
    // Where this process has rights a user would lack (root), the run goes without them.
    bool asNormalUser = false;
    TRunEnd end = reConverts;
    // The error code (errno, or GetLastError's on Windows) whose text a refusal names.
    int systemError = 0;
    // The program's own text that a refusal names instead, where the system has none that says what
    // happened; nullptr where it names the system's.
    const char* ownReason = nullptr;
    // What else must hold in the folder afterwards.
    void (*check)(const std::filesystem::path& folder);
};

// What OutcomeOfTheRun (scripted_desktop.h) gives for input where the run ends as end, a refusal
// naming systemText.
std::string ExpectedOutcome(TRunEnd end, const std::string& input, const std::string& systemText);

// Writes name in folder with bytes, readable by everyone and writable by its owner; gives its path
// in UTF-8.
std::string WithInput(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes);

// The kept file still at out_comp.swf beside the input out.swf, as it was, and nothing else new.
void KeptAsItWas(const std::filesystem::path& folder);

}  // namespace swfconv::test
