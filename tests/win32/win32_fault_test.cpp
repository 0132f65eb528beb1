// Every file call and allocation SwfConv.exe makes in a run, failed in turn: the real program under
// Wine with fault_hook.dll loaded into it (fault_launcher.h), as the Linux table fails every system
// call with its shim, both directions, with and without an older file at the output's name.
// Whichever call fails, and however, the run may end in one of two ways only: the success message
// with exactly the other form's bytes, or the failure report with the input unchanged, no temporary
// left and the older output as it was. Where the final move stopped half-way, the report names
// where the finished file lies, and there it is, byte for byte. A hang, another window or a wrong
// success fails the row, and so does a fault that was never met.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "failures.h"
#include "fault_launcher.h"
#include "files.h"
#include "named_row.h"
#include "swf_files.h"
#include "swfconv_driver.h"
#include "temp_folder.h"
#include "zlib_oracle.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

constexpr std::size_t kBody = 64 * 1024;

// Every file call the hook can fail, and the allocations.
const std::string kFileCalls =
    "CreateFileW,ReadFile,WriteFile,GetFileSizeEx,FlushFileBuffers,CloseHandle,GetFileType,GetFileAttributesW,"
    "GetFinalPathNameByHandleW,GetFullPathNameW,FindFirstFileW,FindClose,ReplaceFileW,MoveFileExW,DeleteFileW,"
    "SetFileInformationByHandle,NtSetInformationFile";
const std::string kAllocations = "malloc,calloc,realloc";
// The calls that a scanner or an indexer holding a file for a moment makes fail.
const std::string kRefusableCalls = "CreateFileW,ReplaceFileW,MoveFileExW,NtSetInformationFile,DeleteFileW";

enum class TDirection { Compress, Decompress };

using TFiles = std::map<std::string, Bytes>;

// A fresh folder with the movie, and where asked an older file under the output's name.
struct TScene {
    TScene(TDirection direction, bool withOlderOutput)
        : inputName(direction == TDirection::Compress ? "film.swf" : "packed.swf"),
          outputName(direction == TDirection::Compress ? "film_comp.swf" : "packed_decomp.swf") {
        const Bytes body = MovieLikeBytes(kBody);
        input = direction == TDirection::Compress ? PlainSwf(body) : CompressedSwf(body);
        // zlib itself, not the core's codec, says what the other form is.
        expected = direction == TDirection::Compress ? CompressedSwf(body) : PlainSwf(body);
        before[inputName] = input;
        if (withOlderOutput) {
            older = ToBytes("the older output, which the user kept");
            before[outputName] = *older;
        }
        for (const auto& [name, bytes] : before) {
            WriteBytes(folder / name, bytes);
        }
    }

    std::string InputPath() const { return folder.File(inputName); }
    std::string OutputPath() const { return folder.File(outputName); }
    TFiles Contents() const {
        TFiles files;
        for (const std::string& name : folder.Entries()) {
            files[name] = ReadBytes(folder / name);
        }
        return files;
    }

    TTempFolder folder;
    std::string inputName;
    std::string outputName;
    Bytes input;
    Bytes expected;
    std::optional<Bytes> older;
    TFiles before;
};

// A failure report as the program's box shows it, taken apart.
struct TReport {
    std::string kind;
    std::string message;
};

std::optional<TReport> ReportIn(const TFaultedRun& run) {
    static const std::regex kReport("Exception (\\w+) in Modul SwfConv\\.exe bei [0-9A-F]{8}\\.\r\n(.*)\\.\r\n");
    std::smatch parts;
    if (run.end != feFailureReport || run.caption != "Anwendungsfehler" ||
        !std::regex_match(run.text, parts, kReport)) {
        return std::nullopt;
    }
    return TReport{parts[1], parts[2]};
}

// Where a report says the files lie that could not be put back.
struct TNamedFiles {
    std::string finished;
    std::string replaced;
};

// The report's message without what it says of files left, and those files.
std::string WithoutNamedFiles(const std::string& message, TNamedFiles& left) {
    static const std::regex kLeft(
        "(.*)\\. Die fertige Datei liegt unter \"([^\"]+)\"(, die bisherige unter \"([^\"]+)\")?");
    std::smatch parts;
    if (!std::regex_match(message, parts, kLeft)) {
        return message;
    }
    left.finished = parts[2];
    left.replaced = parts[4];
    return parts[1];
}

// What one call, failed as how, must lead to, where that is fixed; how's error code, if it has one.
struct TFaultMeaning {
    bool mustConvert = false;
    // The report it must end in, where only one will do.
    std::optional<TReport> mustReport;
    // The system's error whose text a report names; that of a second fault, which may be met first.
    DWORD error = 0;
    DWORD secondError = 0;
};

TFaultMeaning MeaningOf(const TLoggedCall& call, const std::string& how) {
    TFaultMeaning meaning;
    const bool isRead = call.name == "ReadFile" || call.name == "GetFileSizeEx";
    const bool isWrite = call.name == "WriteFile" || call.name == "FlushFileBuffers";
    if (how.front() == 's') {
        if (how == "s0" && call.name == "ReadFile") {
            meaning.mustReport = TReport{"EReadError", kReadErrorMessage};
        } else if (how == "s0") {
            meaning.mustReport = TReport{"EWriteError", WriteErrorMessage(kNothingWrittenText)};
        } else {
            // A short count is no failure: the loops go on where it left off.
            meaning.mustConvert = true;
        }
        return meaning;
    }
    if (how == "n") {
        meaning.error = ERROR_NOT_ENOUGH_MEMORY;
        return meaning;
    }
    meaning.error = static_cast<DWORD>(std::stoul(how.substr(1)));
    if (how.find('x') != std::string::npos) {
        // A refusal that passes within the tries.
        meaning.mustConvert = true;
    } else if (how.front() == 'e' && isRead) {
        // Every read is of the input: never an end of the file, never a success.
        meaning.mustReport = TReport{"EReadError", kReadErrorMessage};
    } else if (how.front() == 'e' && isWrite) {
        meaning.mustReport = TReport{"EWriteError", WriteErrorMessage(SystemText(meaning.error))};
    }
    return meaning;
}

// ---- one case: a run under a plan, and its end held against what it may be

struct TCaseEnd {
    bool converted = false;
    bool leftFiles = false;
    bool messageFailed = false;
};

// Whether the run met a failure of a DeleteFileW on the backup's name, which leaves the older
// content beside a finished conversion.
bool BackupRemovalFailed(const TFaultedRun& run) {
    for (const TLoggedCall& call : run.calls) {
        if (call.name == "DeleteFileW" && call.how != "-" && call.what.ends_with(".bak")) {
            return true;
        }
    }
    return false;
}

// Checks everything of one run's end; gives how it ended.
TCaseEnd ExpectSoundEnd(const TScene& scene, const TFaultedRun& run, const TFaultMeaning& meaning,
                        bool olderMayBeGone) {
    TCaseEnd end;
    const TFiles contents = scene.Contents();
    if (run.end == feMessage) {
        end.converted = true;
        EXPECT_EQ(run.exitStatus, 0u) << run.Describe();
        EXPECT_EQ(run.text, SuccessMessage(scene.input[0] == 'F' ? sfUncompressed : sfCompressed, scene.InputPath(),
                                           scene.OutputPath()))
            << run.Describe();
        TFiles expected{{scene.inputName, scene.input}, {scene.outputName, scene.expected}};
        // Where its removal failed for good, the older content stays beside the new file.
        for (const auto& [name, bytes] : contents) {
            if (name.ends_with(".bak") && scene.older && BackupRemovalFailed(run)) {
                expected[name] = *scene.older;
            }
        }
        EXPECT_TRUE(contents == expected) << "not exactly the input and the other form: " << run.Describe();
        return end;
    }
    EXPECT_FALSE(meaning.mustConvert) << "a fault that must not matter failed the run: " << run.Describe();
    const std::optional<TReport> report = ReportIn(run);
    if (!report) {
        ADD_FAILURE() << "neither the message nor the failure report: " << run.Describe();
        return end;
    }
    EXPECT_EQ(run.exitStatus, 1u) << run.Describe();
    if (report->kind == "EOutOfMemory" && meaning.error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY) &&
        contents == TFiles{{scene.inputName, scene.input}, {scene.outputName, scene.expected}}) {
        // The output complete in its place: only the memory for the message that says so was
        // refused (the report then says that much, and the conversion stands).
        end.messageFailed = true;
        return end;
    }
    TNamedFiles left;
    const std::string message = WithoutNamedFiles(report->message, left);
    end.leftFiles = !left.finished.empty();
    if (meaning.mustReport) {
        EXPECT_EQ(report->kind, meaning.mustReport->kind) << run.Describe();
        EXPECT_EQ(message, meaning.mustReport->message) << run.Describe();
    } else if (report->kind == "EOutOfMemory" || report->kind == "EStreamError") {
        EXPECT_EQ(meaning.error, static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY)) << run.Describe();
        EXPECT_EQ(message, report->kind == "EOutOfMemory" ? kOutOfMemoryMessage : kMemoryStreamGrowthMessage);
    } else {
        // A failed call's own reason, never one made up from what it left empty.
        std::set<std::string> expected;
        for (const DWORD error : {meaning.error, meaning.secondError}) {
            const std::string reason = SystemText(error);
            expected.insert({OpenErrorMessage(scene.InputPath(), reason),
                             CreateErrorMessage(scene.OutputPath(), reason), WriteErrorMessage(reason)});
        }
        EXPECT_TRUE(expected.contains(message)) << run.Describe();
    }
    // The input as it was; the older output as it was, unless the report names where it lies now
    // (or, after the fault that deletes it, names where the finished file lies); the finished file
    // where the report says, and nothing else.
    TFiles expected{{scene.inputName, scene.input}};
    if (!left.finished.empty()) {
        EXPECT_EQ(PathFromUtf8(left.finished).parent_path(), scene.folder.Path()) << run.Describe();
        expected[ExtractFileName(left.finished)] = scene.expected;
    }
    const bool olderGone = olderMayBeGone && !left.finished.empty() && !contents.contains(scene.outputName);
    if (!left.replaced.empty() && scene.older) {
        expected[ExtractFileName(left.replaced)] = *scene.older;
    } else if (scene.older && !olderGone) {
        expected[scene.outputName] = *scene.older;
    }
    EXPECT_TRUE(contents == expected) << "lost or left on disk: " << run.Describe();
    return end;
}

// ---- the table

struct TFaultRow {
    const char* name;
    // The calls failed in turn, and how each is failed (each way in turn).
    std::string calls;
    std::vector<std::string> hows;
    // A second fault, in the clean-up after the first (SWFCONV_FAULT_AFTER).
    std::string after = {};
    // Only where a file is replaced: runs without an older output.
    bool onlyWithOlderOutput = false;
    // The ReplaceFileW fault 1176 removes the older output itself: the report must name the
    // finished file then, and the older one may be gone.
    bool olderMayBeGone = false;
    // The second fault must be met in some runs: the log shows one of these hows after the first.
    std::string secondHow = {};
    // Only the calls after the temporary's creation and its mark: before, there is nothing to clean
    // up. (Where the mark itself fails, the file is removed by its name, and a second fault there
    // leaves it, empty.)
    bool fromTheTemporary = false;
};

struct TScenario {
    const char* name;
    TDirection direction;
    bool withOlderOutput;
};

const TScenario kScenarios[] = {
    {.name = "Compressing", .direction = TDirection::Compress, .withOlderOutput = false},
    {.name = "CompressingOverAnOlderOutput", .direction = TDirection::Compress, .withOlderOutput = true},
    {.name = "Decompressing", .direction = TDirection::Decompress, .withOlderOutput = false},
    {.name = "DecompressingOverAnOlderOutput", .direction = TDirection::Decompress, .withOlderOutput = true},
};

// Where the calls after the temporary's creation and its mark (which comes next) start: a kill, or a
// fault followed by another in the clean-up, from there on meets a temporary that must go. (In the
// instant between the creation and the mark a kill would leave the empty file.)
std::size_t AfterTheTemporaryIsMade(const std::vector<TLoggedCall>& calls) {
    for (std::size_t at = 0; at < calls.size(); ++at) {
        if (calls[at].name == "CreateFileW" && calls[at].what.find("~swfconv-") != std::string::npos) {
            const bool marked = at + 1 < calls.size() && calls[at + 1].name == "SetFileInformationByHandle";
            return at + (marked ? 2 : 1);
        }
    }
    ADD_FAILURE() << "no temporary was made";
    return calls.size();
}

// The calls of a run without a fault, which must convert.
std::vector<TLoggedCall> CallsOfACleanRun(const TScenario& scenario, const std::string& calls) {
    const TScene scene(scenario.direction, scenario.withOlderOutput);
    const TFaultedRun run = RunWithFaults({.chosen = ToWide(scene.InputPath()), .calls = calls});
    TFaultMeaning clean;
    clean.mustConvert = true;
    ExpectSoundEnd(scene, run, clean, false);
    return run.calls;
}

// How one row's cases ended, counted by the runs beside each other.
struct TRowFigures {
    std::mutex guard;
    int cases = 0;
    int conversions = 0;
    int named = 0;
    int messagesFailed = 0;
    int secondMet = 0;
};

// One case of a row: the call numbered call.number of a run of scenario failed as how.
void RunCase(const TFaultRow& row, const TScenario& scenario, const TLoggedCall& call, std::size_t callsInTheRun,
             const std::string& how, TRowFigures& figures) {
    SCOPED_TRACE(std::string(scenario.name) + ", call " + std::to_string(call.number) + " of " +
                 std::to_string(callsInTheRun) + ", " + call.name + " " + how + " on " + call.what);
    const TScene scene(scenario.direction, scenario.withOlderOutput);
    const TFaultedRun run = RunWithFaults({.chosen = ToWide(scene.InputPath()),
                                           .calls = row.calls,
                                           .plan = std::to_string(call.number) + ":" + how,
                                           .after = row.after});
    // The same calls as the clean run up to the fault: the fault was met where planned.
    ASSERT_TRUE(run.Met(call.number, how)) << "the fault was not met: " << run.Describe();
    TFaultMeaning meaning = MeaningOf(call, how);
    if (!row.after.empty()) {
        meaning.secondError = static_cast<DWORD>(std::stoul(row.after.substr(row.after.find(":e") + 2)));
    }
    const TCaseEnd end = ExpectSoundEnd(scene, run, meaning, row.olderMayBeGone);
    const bool secondMet = std::ranges::any_of(run.calls, [&](const TLoggedCall& later) {
        return later.number > call.number && !row.secondHow.empty() && later.how == row.secondHow;
    });
    const std::lock_guard lock(figures.guard);
    ++figures.cases;
    figures.conversions += end.converted ? 1 : 0;
    figures.named += end.leftFiles ? 1 : 0;
    figures.messagesFailed += end.messageFailed ? 1 : 0;
    figures.secondMet += secondMet ? 1 : 0;
}

// Runs work(0) to work(count - 1), a few at once: a run of the program under Wine mostly waits,
// for its start and for Wine's server, so that runs beside each other take hardly longer than one.
template <typename Work>
void FewAtOnce(std::size_t count, const Work& work) {
    constexpr std::size_t kAtOnce = 4;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (std::size_t worker = 0; worker < kAtOnce; ++worker) {
        workers.emplace_back([&] {
            for (std::size_t at; (at = next++) < count;) {
                work(at);
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
}

class EveryWin32CallFails : public ::testing::TestWithParam<TFaultRow> {};

TEST_P(EveryWin32CallFails, EndsInSuccessOrInAReportThatLosesNothing) {
    const TFaultRow& row = GetParam();
    struct TCase {
        const TScenario* scenario;
        TLoggedCall call;
        std::size_t callsInTheRun;
        std::string how;
    };
    std::vector<TCase> cases;
    for (const TScenario& scenario : kScenarios) {
        if (row.onlyWithOlderOutput && !scenario.withOlderOutput) {
            continue;
        }
        const std::vector<TLoggedCall> calls = CallsOfACleanRun(scenario, row.calls);
        ASSERT_FALSE(calls.empty()) << "the hook saw none of the calls " << row.calls;
        for (std::size_t at = row.fromTheTemporary ? AfterTheTemporaryIsMade(calls) : 0; at < calls.size(); ++at) {
            for (const std::string& how : row.hows) {
                cases.push_back({&scenario, calls[at], calls.size(), how});
            }
        }
    }
    TRowFigures figures;
    FewAtOnce(cases.size(), [&](std::size_t at) {
        const TCase& one = cases[at];
        RunCase(row, *one.scenario, one.call, one.callsInTheRun, one.how, figures);
    });
    if (!row.secondHow.empty()) {
        EXPECT_GT(figures.secondMet, 0) << "the second fault was never met";
    }
    std::cout << "[figures] " << row.name << ": " << figures.cases << " cases, " << figures.conversions
              << " conversions, " << figures.cases - figures.conversions << " failure reports (" << figures.named
              << " naming the finished file, " << figures.messagesFailed << " after the output was complete)"
              << (row.secondHow.empty() ? "" : ", the second fault met in " + std::to_string(figures.secondMet))
              << "\n";
}

const TFaultRow kFaultRows[] = {
    // The errors a full disk, a refusal, another program's hold, a failing device and exhausted
    // kernel memory give, in every file call; a refusal that lasts stays one after the retries.
    {.name = "DiskFull", .calls = kFileCalls, .hows = {"e112"}},
    {.name = "AccessDenied", .calls = kFileCalls, .hows = {"e5"}},
    {.name = "SharingViolation", .calls = kFileCalls, .hows = {"e32"}},
    {.name = "DeviceError", .calls = kFileCalls, .hows = {"e1117"}},
    {.name = "NotEnoughMemory", .calls = kFileCalls, .hows = {"e8"}},
    // No memory for a block.
    {.name = "NullFromTheAllocator", .calls = kAllocations, .hows = {"n"}},
    // A read or write cut to one byte goes on; one that moves nothing is a failure, not an end.
    {.name = "ShortAndZeroCounts", .calls = "ReadFile,WriteFile", .hows = {"s1", "s0"}},
    // A scanner or indexer that holds the file for the first two or three tries: waited out.
    {.name = "RefusalsThatPass", .calls = kRefusableCalls, .hows = {"e32x3", "e5x2", "e33x3"}},
    // ReplaceFileW stopping half-way as documented: the older file deleted (1176), or moved to the
    // backup's name (1177); alone, and with every later move failing as well.
    {.name = "ReplacementStoppedHalfWay",
     .calls = "ReplaceFileW",
     .hows = {"p1176", "p1177"},
     .onlyWithOlderOutput = true,
     .olderMayBeGone = true},
    {.name = "ReplacementStoppedHalfWayAndTheMovesFail",
     .calls = "ReplaceFileW",
     .hows = {"p1176", "p1177"},
     .after = "MoveFileExW:e5",
     .onlyWithOlderOutput = true,
     .olderMayBeGone = true,
     .secondHow = "e5"},
    // A second fault in the clean-up after the first: the temporary's removal failing, or the path
    // it is removed by not made.
    {.name = "DiskFullAndTheRemovalFails",
     .calls = kFileCalls,
     .hows = {"e112"},
     .after = "DeleteFileW:e5",
     .secondHow = "e5",
     .fromTheTemporary = true},
    // The check after a new output's move by its handle fails, and so does taking it away again
    // through that handle: the finished file stands under the output's name, and the report says
    // so.
    {.name = "DiskFullAndTheRemovalByHandleFails",
     .calls = kFileCalls,
     .hows = {"e112"},
     .after = "SetFileInformationByHandle:e5",
     .secondHow = "e5",
     .fromTheTemporary = true},
    {.name = "DiskFullAndThePathOfTheRemovalFails",
     .calls = kFileCalls,
     .hows = {"e112"},
     .after = "GetFullPathNameW:e8",
     .secondHow = "e8",
     .fromTheTemporary = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, EveryWin32CallFails, ::testing::ValuesIn(kFaultRows),
                         ::testing::PrintToStringParamName());

// ---- a kill in every call from the temporary's mark to its move: nothing is left

class KilledWhileWriting : public ::testing::TestWithParam<TScenario> {};

TEST_P(KilledWhileWriting, LeavesNothingBehind) {
    const TScenario& scenario = GetParam();
    const std::vector<TLoggedCall> calls = CallsOfACleanRun(scenario, kFileCalls);
    // Up to the last call before the temporary is moved.
    int kills = 0;
    const std::size_t first = AfterTheTemporaryIsMade(calls);
    const std::string temporary = first > 0 && first <= calls.size() ? calls[first - 1].what : "";
    for (std::size_t at = first; at < calls.size(); ++at) {
        const TLoggedCall& call = calls[at];
        // The move itself: by its own handle where the output's name is free, else by path once closed.
        if ((call.name == "CloseHandle" || call.name == "NtSetInformationFile") && call.what == temporary) {
            break;
        }
        SCOPED_TRACE("held in call " + std::to_string(call.number) + ", " + call.name + " on " + call.what);
        const TScene scene(scenario.direction, scenario.withOlderOutput);
        const TFaultedRun run = RunWithFaults(
            {.chosen = ToWide(scene.InputPath()), .calls = kFileCalls, .plan = std::to_string(call.number) + ":h"});
        ASSERT_EQ(run.end, feKilled) << "not killed in the call: " << run.Describe();
        EXPECT_EQ(scene.Contents(), scene.before) << "a killed run left something";
        ++kills;
    }
    EXPECT_GE(kills, 5) << "the temporary's writes were not met";
    std::cout << "[figures] killed " << scenario.name << ": " << kills << " calls\n";
}

INSTANTIATE_TEST_SUITE_P(Rows, KilledWhileWriting, ::testing::ValuesIn(kScenarios),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test

// Usage: win32_fault_tests [GoogleTest options] SWFCONV_EXE FAULT_HOOK_DLL, by default SwfConv.exe and
// fault_hook.dll in the current folder.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    swfconv::test::SetFaultedProgram(swfconv::test::FullPath(argc >= 2 ? argv[1] : "SwfConv.exe"),
                                     swfconv::test::FullPath(argc >= 3 ? argv[2] : "fault_hook.dll"));
    return RUN_ALL_TESTS();
}
