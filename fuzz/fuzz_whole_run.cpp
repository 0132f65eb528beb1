// Arbitrary file contents through the whole program: written to a file, chosen by a scripted
// desktop, converted by the run. Beyond crashes and sanitizer findings it checks each outcome
// against what the bytes call for, that the input is never changed and no temporary is left,
// that a failure leaves the file at the output's name untouched, and that a compressed result
// decompresses back to the very input.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "conversion_run.h"
#include "failures.h"
#include "fuzz_support.h"
#include "program.h"

using namespace swfconv;
namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

class TScriptedDesktop final : public TDesktop {
public:
    explicit TScriptedDesktop(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> ChooseSwfFile() override { return path_; }
    void ShowInfoMessage(const std::string& text) override { messages.push_back(text); }
    void ShowFailureReport(const Exception& failure) override {
        kind = failure.KindName();
        message = failure.Message();
    }

    std::vector<std::string> messages;
    std::string kind;
    std::string message;

private:
    std::string path_;
};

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

void Write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FUZZ_REQUIRE(out.good());
}

TBytes Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_REQUIRE(in.good());
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void RequireNoTemporaries() {
    for (const auto& entry : fs::directory_iterator(Folder())) {
        FUZZ_REQUIRE(!entry.path().filename().string().starts_with(".swfconv-"));
    }
}

const TBytes kKept = {'k', 'e', 'p', 't'};

// Runs the program on bytes as movie.swf beside a kept file at the output's name; returns the
// desktop's record and the exit status.
struct TRun {
    int status;
    TScriptedDesktop desktop;
};

TRun RunOn(const std::string& name, const std::uint8_t* data, std::size_t size, const fs::path& output) {
    const fs::path input = Folder() / name;
    Write(input, data, size);
    Write(output, kKept.data(), kKept.size());
    TScriptedDesktop desktop(input.string());
    const int status = RunProgram(desktop);
    FUZZ_REQUIRE(Read(input) == TBytes(data, data + size));
    RequireNoTemporaries();
    if (status == 1) {
        FUZZ_REQUIRE(!desktop.kind.empty() && desktop.messages.empty());
        FUZZ_REQUIRE(Read(output) == kKept);
    } else {
        FUZZ_REQUIRE(status == 0 && desktop.kind.empty() && desktop.messages.size() == 1);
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
        FUZZ_REQUIRE(Read(output) == kKept);
    } else if (size < 8) {
        FUZZ_REQUIRE(run.status == 1 && run.desktop.kind == "EReadError" && run.desktop.message == kReadErrorMessage);
    } else if (compressed) {
        const auto plain = fuzzsupport::InflateWithZlib(data + 8, size - 8);
        if (size == 8 || plain) {
            FUZZ_REQUIRE(run.status == 0);
            TBytes expected(data, data + 8);
            expected[0] = 'F';
            if (plain) {
                expected.insert(expected.end(), plain->begin(), plain->end());
            }
            FUZZ_REQUIRE(Read(output) == expected);
        } else {
            FUZZ_REQUIRE(run.status == 1 && run.desktop.kind == "EDecompressionError" &&
                         run.desktop.message == kZlibErrorMessage);
        }
    } else {
        // Compressing cannot fail on any body; decompressing what it wrote gives the input back.
        FUZZ_REQUIRE(run.status == 0);
        const TBytes packed = Read(output);
        FUZZ_REQUIRE(packed.size() >= 16 && packed[0] == 'C' &&
                     std::equal(packed.begin() + 1, packed.begin() + 8, data + 1));
        const fs::path back = Folder() / "movie_comp_decomp.swf";
        const TRun reverse = RunOn("movie_comp.swf", packed.data(), packed.size(), back);
        FUZZ_REQUIRE(reverse.status == 0 && Read(back) == TBytes(data, data + size));
        fs::remove(back);
        fs::remove(Folder() / "movie_comp.swf");
    }
    fs::remove(output);
    return 0;
}
