/*
 * Holds the sample movies and shared checks of the plain-create tables, and builds the outcome
 * text expected for each kind of end.
 */
#include "plain_create_table.h"

#include <gtest/gtest.h>

#include <set>

#include "failures.h"
#include "files.h"
#include "output_path.h"
#include "scripted_desktop.h"

namespace swfconv::test {

namespace fs = std::filesystem;

// The length field, 0x1d, is 29: 8 header bytes and 21 of body.
const Bytes kMovie = ToBytes("FWS\x0a\x1d\0\0\0plain body of a movie");
const Bytes kTruncatedMovie = ToBytes("FWS\x0a\x1d");
const Bytes kKept = ToBytes("kept");

std::string ExpectedOutcome(TRunEnd end, const std::string& input, const std::string& systemText) {
    switch (end) {
        case reConverts:
            return kConverted;
        case reOutputRefused:
            return "EFCreateError: " + CreateErrorMessage(BuildOutputPath(input, "_comp"), systemText);
        case reInputRefused:
            return "EFOpenError: " + OpenErrorMessage(input, systemText);
        case reInputUnreadable:
            return std::string("EReadError: ") + kReadErrorMessage;
    }
    // Reached for a value outside the enumerators; the text matches none of the outcomes above.
    return "(no such end)";
}

std::string WithInput(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    const fs::path path = folder / PathFromUtf8(name);
    WriteBytes(path, bytes);
    // Set explicitly, so the mode is 0644 whatever the umask.
    fs::permissions(path,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return Utf8(path);
}

void KeptAsItWas(const fs::path& folder) {
    EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), kKept);
    // Compares the whole listing, so a leftover temporary fails the check too.
    EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf"}));
}

}  // namespace swfconv::test
