// Arbitrary file contents through the whole program: written to a file, chosen by a scripted
// desktop, converted by the run. Beyond crashes and sanitizer findings it checks each outcome
// against what the bytes call for, that the input is never changed and no temporary is left,
// that a failure leaves the file at the output's name untouched, and that a compressed result
// decompresses back to the very input.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "conversion_run.h"
#include "failures.h"
#include "files.h"
#include "fuzz_support.h"
#include "program.h"
#include "scripted_desktop.h"
#include "zlib_oracle.h"

using namespace swfconv;
using namespace swfconv::test;
namespace fs = std::filesystem;

namespace {

// One folder per fuzzing process, named by its id; on a RAM disk where there is one, since every
// success syncs. libFuzzer ends without running exit handlers, so each start removes the folders
// of processes that are gone.
const fs::path& Folder() {
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string prefix = "swfconv-fuzz.";
        for (const auto& entry : fs::directory_iterator(base)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix) && name.size() > prefix.size() &&
                name.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
                ::kill(static_cast<pid_t>(std::stol(name.substr(prefix.size()))), 0) != 0 && errno == ESRCH) {
                std::error_code ignored;
                fs::remove_all(entry.path(), ignored);
            }
        }
        const fs::path mine = base / (prefix + std::to_string(::getpid()));
        std::error_code ignored;
        fs::remove_all(mine, ignored);
        FUZZ_REQUIRE(fs::create_directory(mine));
        return mine;
    }();
    return folder;
}

const Bytes kKept = {'k', 'e', 'p', 't'};

// Runs the program on bytes as movie.swf beside a kept file at the output's name; returns the
// desktop's record and the exit status.
struct TRun {
    int status;
    TScriptedDesktop desktop;
};

TRun RunOn(const std::string& name, const std::uint8_t* data, std::size_t size, const fs::path& output) {
    const fs::path input = Folder() / name;
    // A file that cannot be written or read back ends the run with an uncaught exception, and
    // libFuzzer keeps the input as it does after an abort.
    WriteBytes(input, Bytes(data, data + size));
    WriteBytes(output, kKept);
    TScriptedDesktop desktop(input.string());
    const int status = RunProgram(desktop);
    FUZZ_REQUIRE(ReadBytes(input) == Bytes(data, data + size));
    FUZZ_REQUIRE(TemporariesIn(Folder()).empty());
    if (status == 1) {
        FUZZ_REQUIRE(desktop.failureKind && desktop.messages.empty());
        FUZZ_REQUIRE(ReadBytes(output) == kKept);
    } else {
        FUZZ_REQUIRE(status == 0 && !desktop.failureKind && desktop.messages.size() == 1);
    }
    return {status, std::move(desktop)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool signature = size >= 3 && data[1] == 'W' && data[2] == 'S' && (data[0] == 'F' || data[0] == 'C');
    const bool compressed = signature && data[0] == 'C';
    const fs::path output = Folder() / (compressed ? "movie_decomp.swf" : "movie_comp.swf");
    const TRun run = RunOn("movie.swf", data, size, output);

    if (!signature) {
        FUZZ_REQUIRE(run.status == 0 && run.desktop.messages.front() == kNotSwfMessage);
        FUZZ_REQUIRE(ReadBytes(output) == kKept);
    } else if (size < 8) {
        FUZZ_REQUIRE(run.status == 1 && run.desktop.failureKind == "EReadError" &&
                     run.desktop.failureMessage == kReadErrorMessage);
    } else if (compressed) {
        const auto plain = InflateWithZlib(data + 8, size - 8);
        if (size == 8 || plain) {
            FUZZ_REQUIRE(run.status == 0);
            Bytes expected(data, data + 8);
            expected[0] = 'F';
            if (plain) {
                expected.insert(expected.end(), plain->begin(), plain->end());
            }
            FUZZ_REQUIRE(ReadBytes(output) == expected);
        } else {
            FUZZ_REQUIRE(run.status == 1 && run.desktop.failureKind == "EDecompressionError" &&
                         run.desktop.failureMessage == kZlibErrorMessage);
        }
    } else {
        // Compressing cannot fail on any body; decompressing what it wrote gives the input back.
        FUZZ_REQUIRE(run.status == 0);
        const Bytes packed = ReadBytes(output);
        FUZZ_REQUIRE(packed.size() >= 16 && packed[0] == 'C' &&
                     std::equal(packed.begin() + 1, packed.begin() + 8, data + 1));
        const fs::path back = Folder() / "movie_comp_decomp.swf";
        const TRun reverse = RunOn("movie_comp.swf", packed.data(), packed.size(), back);
        FUZZ_REQUIRE(reverse.status == 0 && ReadBytes(back) == Bytes(data, data + size));
        fs::remove(back);
        fs::remove(Folder() / "movie_comp.swf");
    }
    fs::remove(output);
    return 0;
}
