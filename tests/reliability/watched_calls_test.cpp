// The watched calls (watched_calls.h) against what the program's libraries take from the C
// library: every call on a file, a folder or a descriptor that the core or the shell's shared part
// makes must be on the list, interposed by the fault shim or left alone with its reason; else the
// fault tests, which fail every watched call of a run in turn, would never meet it. What a library
// takes from outside is read with nm.

#include <gtest/gtest.h>
#include <regex.h>

#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "named_row.h"
#include "watched_calls.h"
#include "child_process.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// An entry of the list: the function, the kind of call it is, and why it is left alone (nullptr:
// the fault shim interposes it).
struct TListedCall {
    const char* function;
    const char* kind;
    const char* unwatchedReason;
};

#define LISTED_OPEN(function, ...) {#function, "open", nullptr},
#define LISTED_CLOSE(function, ...) {#function, "close", nullptr},
#define LISTED_TRANSFER(function, ...) {#function, "transfer", nullptr},
#define LISTED_DESCRIPTOR(function, ...) {#function, "descriptor", nullptr},
#define LISTED_REQUEST(function, ...) {#function, "request", nullptr},
#define LISTED_PATH(function, ...) {#function, "path", nullptr},
#define LISTED_PATH_AT(function, ...) {#function, "path at", nullptr},
#define LISTED_UNWATCHED(function, reason) {#function, "unwatched", reason},
const TListedCall kListedCalls[] = {SWFCONV_WATCHED_CALLS(LISTED_OPEN, LISTED_CLOSE, LISTED_TRANSFER, LISTED_DESCRIPTOR,
                                                          LISTED_REQUEST, LISTED_PATH, LISTED_PATH_AT,
                                                          LISTED_UNWATCHED)};

// The C library's functions on files, folders and descriptors, by what they do, the 64-bit and
// fortified (_chk, _2) variants included: whichever of them the program calls must be on the list.
// Left out on purpose: stdio's reads and writes (they need a stream, and every way to open one on a
// file is here; the standard streams are not the run's files) and every function that takes no
// file, folder or descriptor (memory, strings, errors, time, processes, the environment).
const char* const kFileFunctionPatterns[] = {
    // Opening, and what else gives a descriptor or a stream of a file.
    R"((__)?open(at)?(64)?(_2)?|openat2|creat(64)?|f(re)?open(64)?|fdopen|tmpfile(64)?)",
    R"(mko?stemps?(64)?|mkdtemp|(open_by|name_to)_handle_at|dup[23]?)",
    R"(close(_range|from)?|fclose(all)?)",
    // Moving bytes: directly, by a mapping, from one descriptor to another; the offset they start at.
    R"((__)?p?(read|write)v?(64)?(v2)?(_chk)?|p(read|write)v2|copy_file_range|sendfile(64)?|splice|tee|vmsplice)",
    R"(mmap(64)?|lseek(64)?|readahead|(posix_)?fallocate(64)?|posix_fadvise(64)?)",
    // Syncing, locking and the other requests on a descriptor.
    R"(f?sync|fdatasync|syncfs|sync_file_range|flock|lockf(64)?|fcntl(64)?|ioctl)",
    // A file's status, access and link target.
    R"((__)?[fl]?stat(at)?(64)?|__[fl]?xstat(at)?(64)?|statx|f?statv?fs(64)?|(f|e|euid)?access(at)?)",
    R"((__)?readlink(at)?(_chk)?|(__)?realpath(_chk)?|canonicalize_file_name)",
    // Names: renaming, linking, removing, making, and cutting a file to a size.
    R"(rename(at2?)?|remove|(sym)?link(at)?|unlink(at)?|rmdir|mkdir(at)?|mk(nod|fifo)(at)?|__xmknod(at)?)",
    R"(f?truncate(64)?)",
    // Owner, mode, times and extended attributes.
    R"([fl]?ch(mod|own)(at)?|utimes?|[fl]utimes|futimens|utimensat|futimesat|[fl]?(get|set|list|remove)xattr)",
    // Folders, and the folder that relative paths start from.
    R"((open|fdopen|close|rewind|seek|tell)dir|readdir(64)?(_r)?|dirfd|scandir(at)?(64)?|n?ftw(64)?|getdents(64)?)",
    R"(f?chdir|chroot)",
    // A raw system call, which can be any of these and passes every interposer.
    R"(syscall)",
};

// The C++ library's own ways to files, whose system calls the list cannot name, by their mangled
// names: std::filesystem's operations (but not its path arithmetic, which touches no file) and the
// file streams.
const char kFilesystemOperation[] = "^_ZNK?St10filesystem";
const char kFilesystemPath[] = "^_ZNK?St10filesystem(7__cxx11)?4path";
const char kFileStream[] = "St13basic_filebuf|St1[34]basic_[io]?fstream";

// A POSIX extended regular expression (std::regex draws false warnings from GCC 12 under the
// sanitizers).
class TPattern {
public:
    explicit TPattern(const std::string& expression)
        : compiled_(::regcomp(&regex_, expression.c_str(), REG_EXTENDED | REG_NOSUB) == 0) {}
    ~TPattern() {
        if (compiled_) {
            ::regfree(&regex_);
        }
    }
    TPattern(const TPattern&) = delete;
    TPattern& operator=(const TPattern&) = delete;

    bool Compiled() const { return compiled_; }
    bool Finds(const std::string& text) const {
        return compiled_ && ::regexec(&regex_, text.c_str(), 0, nullptr, 0) == 0;
    }

private:
    regex_t regex_{};
    bool compiled_;
};

// The whole name is one of kFileFunctionPatterns.
const TPattern& FileFunction() {
    static const TPattern kFileFunction = [] {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "x" + std::string.
        std::string expression = "^(";
        for (const char* pattern : kFileFunctionPatterns) {
            if (expression.size() > 2) {
                expression += '|';
            }
            expression += pattern;
        }
        expression += ")$";
        return TPattern(expression);
    }();
    return kFileFunction;
}

bool IsFileFunction(const std::string& symbol) {
    return FileFunction().Finds(symbol);
}

// The symbols nm lists for file with options, in its portable format ("name type ...", a line
// each; an archive's member names stand alone on their lines).
std::set<std::string> Symbols(const std::string& options, const std::string& file) {
    const std::string command = std::string(SWFCONV_NM) + " " + options + " --portability " + Quoted(file);
    std::string output;
    const int status = RunCommand(command, output);
    EXPECT_EQ(status, 0) << command << ":\n" << output;
    std::set<std::string> symbols;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name;
        std::string type;
        if (fields >> name >> type && type.size() == 1) {
            symbols.insert(name);
        }
    }
    return symbols;
}

// What a static library takes from outside: undefined in one of its objects, defined in none.
std::set<std::string> TakenFromOutside(const std::string& library) {
    const std::set<std::string> defined = Symbols("--defined-only", library);
    std::set<std::string> taken;
    for (const std::string& symbol : Symbols("--undefined-only", library)) {
        if (!defined.contains(symbol)) {
            taken.insert(symbol);
        }
    }
    return taken;
}

const TListedCall* Listed(const std::string& function) {
    for (const TListedCall& call : kListedCalls) {
        if (function == call.function) {
            return &call;
        }
    }
    return nullptr;
}

// ---- The list and the set of file functions agree: an entry the set does not know would say the
// set is too narrow to find what the list lacks.

TEST(WatchedCalls, AreFileFunctionsEachOnce) {
    std::set<std::string> seen;
    for (const TListedCall& call : kListedCalls) {
        EXPECT_TRUE(IsFileFunction(call.function)) << call.function << " is on the list but not a file function here";
        EXPECT_TRUE(seen.insert(call.function).second) << call.function << " is on the list twice";
        if (call.unwatchedReason != nullptr) {
            EXPECT_GT(std::strlen(call.unwatchedReason), 0u) << call.function << " is left alone without a reason";
        }
    }
}

// ---- Every file function the run's libraries call is on the list.

struct TLibraryRow {
    const char* name;
    const char* path;
};

class LibraryOfTheRun : public testing::TestWithParam<TLibraryRow> {};

TEST_P(LibraryOfTheRun, CallsNoFileFunctionTheListLacks) {
    const TLibraryRow& row = GetParam();
    const std::set<std::string> taken = TakenFromOutside(row.path);
    ASSERT_FALSE(taken.empty()) << "nm found nothing that " << row.path << " takes from outside";
    ASSERT_TRUE(FileFunction().Compiled());
    const TPattern filesystemOperation(kFilesystemOperation);
    const TPattern filesystemPath(kFilesystemPath);
    const TPattern fileStream(kFileStream);
    ASSERT_TRUE(filesystemOperation.Compiled() && filesystemPath.Compiled() && fileStream.Compiled());
    std::size_t fileFunctions = 0;
    std::vector<std::string> watched;
    std::vector<std::string> unwatched;
    for (const std::string& symbol : taken) {
        EXPECT_FALSE((filesystemOperation.Finds(symbol) && !filesystemPath.Finds(symbol)) || fileStream.Finds(symbol))
            << row.path << " reaches files through the C++ library (" << symbol
            << "), whose calls the fault shim cannot be told: call the system in the platform's file layer instead";
        if (!IsFileFunction(symbol)) {
            continue;
        }
        ++fileFunctions;
        const TListedCall* call = Listed(symbol);
        EXPECT_NE(call, nullptr) << row.path << " calls " << symbol
                                 << ", a file function that watched_calls.h lacks: add it to the list, as the kind "
                                    "of call it is or as UNWATCHED with the reason";
        if (call != nullptr) {
            (call->unwatchedReason == nullptr ? watched : unwatched).push_back(symbol);
        }
    }
    std::cout << "[figures] " << row.name << ": " << fileFunctions << " file functions, " << watched.size()
              << " watched, " << unwatched.size() << " left alone:";
    for (const std::string& function : unwatched) {
        std::cout << " " << function;
    }
    std::cout << "\n";
}

const TLibraryRow kLibraryRows[] = {
    {.name = "Core", .path = WATCHED_CORE_LIBRARY},
    {.name = "ShellCommon", .path = WATCHED_SHELL_COMMON_LIBRARY},
};

INSTANTIATE_TEST_SUITE_P(Rows, LibraryOfTheRun, ::testing::ValuesIn(kLibraryRows), ::testing::PrintToStringParamName());

// ---- Each shim interposes what the list gives it, and nothing of what it leaves alone.

struct TShimRow {
    const char* name;
    const char* path;
    // Takes only the opens of the list.
    bool opensOnly;
};

class Shim : public testing::TestWithParam<TShimRow> {};

TEST_P(Shim, InterposesTheListedCallsOfItsKinds) {
    const TShimRow& row = GetParam();
    const std::set<std::string> defined = Symbols("--dynamic --defined-only", row.path);
    for (const TListedCall& call : kListedCalls) {
        const bool taken = call.unwatchedReason == nullptr && (!row.opensOnly || std::strcmp(call.kind, "open") == 0);
        EXPECT_EQ(defined.contains(call.function), taken)
            << row.path << (taken ? " does not interpose " : " interposes ") << call.function << " (" << call.kind
            << ")";
    }
}

const TShimRow kShimRows[] = {
    {.name = "Faults", .path = RELIABILITY_FAULT_SHIM, .opensOnly = false},
    {.name = "AvailableMemory", .path = RELIABILITY_AVAILABLE_MEMORY_SHIM, .opensOnly = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, Shim, ::testing::ValuesIn(kShimRows), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
