#pragma once

// A folder holding one input, and usually a file that already has the output's name, plus the
// checks that a run which failed, or was killed, lost nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bytes.h"
#include "child_run.h"
#include "temp_folder.h"

namespace swfconv::test {

enum class TDirection { Compress, Decompress };

// A movie to convert in direction: a plain one with an incompressible body, or a compressed one
// whose plain body (plainBodySize bytes) compresses well.
Bytes InputFor(TDirection direction, std::size_t plainBodySize);

struct TScene {
    TTempFolder folder;
    std::string input;
    std::string output;
    Bytes inputBytes;
    std::optional<Bytes> previousOutput;
    // A second name of the previous output, which makes the run write that file in place; empty:
    // none.
    std::string secondName;

    // Writes input (named movie.swf) and, when withPrevious, a distinct file at the output's name;
    // with withSecondName, that file gets a second name, other_name.swf, as a hard link.
    TScene(const Bytes& bytes, bool compressedInput, bool withPrevious = true, bool withSecondName = false);

    // The output's expected contents after a successful run.
    Bytes ExpectedOutput() const;
};

// The input's bytes as they were, no temporary left, the output's name (and its second name)
// holding exactly what it held before (or nothing), and no other file in the folder. Where the
// removal of a temporary failed too (removalFailed), that one temporary may stay.
void ExpectNothingLost(const TScene& scene, bool inputStillThere = true, bool removalFailed = false);

// Exit status 1 after a failure report of kind with message, and no other message shown.
void ExpectFailureReport(const TRunOutcome& outcome, const std::string& kind, const std::string& message);

// Exit status 0, the success message, the correct output in place (under the second name too)
// and nothing else left. Where the removal of a temporary failed once the work was done
// (removalFailed), that one may stay: the new content's, or the copy of the old content.
void ExpectConverted(const TScene& scene, const TRunOutcome& outcome, bool removalFailed = false);

}  // namespace swfconv::test
