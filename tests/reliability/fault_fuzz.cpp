// Faults chosen at random over the whole run (fault_shim.c in a fresh process of the program): which
// watched calls meet a fault, one to three in a run, and how (an error, a short count, an end of the
// file before its size or a write that moves nothing), on movies of either form and of many sizes,
// with and without a file at the output's name, with the unnamed temporary and the named one. Every
// run must end in the success message with exactly the right bytes, or in the failure report that a
// fault it met calls for (a failed read is EReadError, a failed write EWriteError with its reason,
// ...) with the input unchanged, an older output untouched and nothing left beside them. Short
// counts and interruptions must convert; an early end of the file must never.
//
// Settings, from the environment:
//   SWFCONV_FAULT_FUZZ_SECONDS  stop starting cases after this many seconds (default: no limit)
//   SWFCONV_FAULT_FUZZ_CASES    run at most this many cases (default: 100 without a time limit,
//                               none with one)
//   SWFCONV_FAULT_FUZZ_SEED     the first case's seed (default: a fresh one); every case prints
//                               its own seed when it fails, and that seed with CASES=1 repeats it

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "bytes.h"
#include "child_run.h"
#include "failures.h"
#include "files.h"
#include "injected_faults.h"
#include "scene.h"
#include "temp_folder.h"

namespace swfconv::test {
namespace {

// A case still running after this long is stuck, and fails.
constexpr unsigned kCaseSeconds = 120;

// One run: the movie, the folder it lies in and the faults planned for it.
struct TCase {
    std::uint64_t seed = 0;
    TDirection direction = TDirection::Compress;
    std::size_t bodySize = 0;
    bool withPrevious = false;
    bool namedTemporary = false;
    std::string plan;

    std::string Describe() const {
        std::ostringstream text;
        text << "seed " << seed << ": " << (direction == TDirection::Compress ? "compressing" : "decompressing")
             << " a body of " << bodySize << " bytes, " << (withPrevious ? "over a kept file" : "no file")
             << " at the output's name, " << (namedTemporary ? "a named" : "an unnamed") << " temporary, plan \""
             << plan << "\"";
        return text.str();
    }
};

// The calls that a signal may interrupt and that the core repeats.
const std::set<std::string> kRetriedCalls = {"open", "flock", "fsync", "pread", "pwrite", "close"};
const std::set<std::string> kTransferCalls = {"pread", "pwrite", "read", "write"};
const int kErrors[] = {EIO, ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, ENOMEM, EAGAIN, ENOENT};

// The watched calls of a run without a fault, by the shape of the run.
using TRunShape = std::tuple<TDirection, std::size_t, bool, bool>;

class TFaultFuzzer {
public:
    // Draws the case with seed; the calls of its clean run decide where faults can go.
    TCase Draw(std::uint64_t seed) {
        std::mt19937_64 random(seed);
        TCase drawn;
        drawn.seed = seed;
        drawn.direction = random() % 2 == 0 ? TDirection::Compress : TDirection::Decompress;
        static const std::size_t kSizes[] = {0, 1, 100, 4096, 65536, 300000};
        drawn.bodySize = kSizes[random() % std::size(kSizes)];
        // Now and then a plain body written in two pieces.
        if (drawn.direction == TDirection::Decompress && random() % 10 == 0) {
            drawn.bodySize = 9 * kMiB + 3;
        }
        drawn.withPrevious = random() % 4 != 0;
        drawn.namedTemporary = random() % 4 == 0;

        const std::vector<std::string>& calls = CleanCalls(drawn);
        const int faults = random() % 10 < 6 ? 1 : random() % 4 != 0 ? 2 : 3;
        std::set<long> taken;
        for (int i = 0; i < faults && !calls.empty(); ++i) {
            const long at = 1 + static_cast<long>(random() % calls.size());
            if (!taken.insert(at).second) {
                continue;
            }
            const std::string& call = calls[static_cast<std::size_t>(at - 1)];
            std::string how = ":";
            const auto kind = random() % 20;
            if (kTransferCalls.contains(call) && kind < 7) {
                static const long kMostBytes[] = {1, 7, 4095, 1 << 20};
                how += ShortCountFault(kMostBytes[random() % std::size(kMostBytes)]);
            } else if (kTransferCalls.contains(call) && kind < 13) {
                how += kEarlyEndFault;
            } else if (kRetriedCalls.contains(call) && kind >= 18) {
                how += ErrorFault(EINTR);
            } else {
                how += ErrorFault(kErrors[random() % std::size(kErrors)]);
            }
            // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "x" + std::string.
            if (!drawn.plan.empty()) {
                drawn.plan += ',';
            }
            drawn.plan += std::to_string(at);
            drawn.plan += how;
        }
        return drawn;
    }

    // Runs the case and checks its outcome; a failure names the case, the faults it met and how
    // it ended.
    void Run(const TCase& run) {
        const TScene scene = SceneOf(run);
        const TTempFolder logFolder;
        TFault fault;
        fault.plan = run.plan;
        fault.namedTemporary = run.namedTemporary;
        fault.log = logFolder.File("calls");
        const TRunOutcome outcome = RunProgramInChild(scene.input, Bounded(WithFault(scene, fault)));
        const std::vector<TLoggedCall> log = ReadFaultLog(fault.log);

        std::vector<TLoggedCall> met;
        for (const TLoggedCall& call : log) {
            if (!call.fault.empty()) {
                met.push_back(call);
            }
        }
        std::ostringstream faults;
        for (const TLoggedCall& call : met) {
            faults << " " << call.number << ":" << call.name << ":" << call.fault;
            ++faultsMet_[call.fault.front()];
        }
        SCOPED_TRACE("case " + run.Describe() + "\n  faults met:" +
                     (met.empty() ? std::string(" none") : faults.str()) + "\n  outcome: " + outcome.Describe());

        // The reports the faults met allow, up to the first that must end the run.
        std::set<std::pair<std::string, std::string>> allowed;
        bool mustFail = false;
        bool mayFail = false;
        for (const TLoggedCall& call : met) {
            const TVerdict verdict = VerdictOn(call, scene);
            allowed.insert(verdict.reports.begin(), verdict.reports.end());
            mayFail = mayFail || !verdict.reports.empty();
            if (verdict.mustFail) {
                mustFail = true;
                break;
            }
        }

        // Where the removal of a temporary failed, that temporary may stay: nothing is lost by it.
        const bool removalFailed = std::ranges::any_of(
            met, [](const TLoggedCall& call) { return call.name == "unlink" && call.fault.front() == 'e'; });

        ++runs_;
        ASSERT_TRUE(outcome.exited) << "the run did not end by itself";
        if (outcome.exitStatus == 0) {
            ++conversions_;
            EXPECT_FALSE(mustFail) << "a fault that must end the run was announced as success";
            ExpectConverted(scene, outcome, removalFailed);
            return;
        }
        ++reports_;
        ASSERT_TRUE(outcome.exitStatus == 1 && outcome.failureKind && outcome.infoMessages.empty())
            << "neither a success nor a failure report";
        EXPECT_TRUE(mayFail) << "a run whose faults must all be overcome failed";
        std::string expected;
        for (const auto& [kind, message] : allowed) {
            expected += "\n    " + kind + " \"" + message + "\"";
        }
        // Where the temporary could not be removed after the move failed, the report says where the
        // finished file lies, and there it is.
        std::string message = outcome.failureMessage.value_or("");
        static const std::string kFinishedFileAt = ". Die fertige Datei liegt unter \"";
        if (const std::size_t at = message.find(kFinishedFileAt); removalFailed && at != std::string::npos) {
            const std::string kept =
                message.substr(at + kFinishedFileAt.size(), message.size() - at - 1 - kFinishedFileAt.size());
            EXPECT_TRUE(FileExists(kept) && ReadBytes(kept) == scene.ExpectedOutput())
                << "the report names no finished file: " << kept;
            message.resize(at);
        }
        EXPECT_TRUE(allowed.contains({*outcome.failureKind, message}))
            << "a report that no fault met calls for; allowed:" << expected;
        ExpectNothingLost(scene, true, removalFailed);
    }

    void PrintFigures(std::uint64_t firstSeed, double seconds) const {
        std::cout << "[figures] fault fuzzing from seed " << firstSeed << ": " << runs_ << " runs in "
                  << static_cast<long>(seconds) << " s, " << conversions_ << " conversions, " << reports_
                  << " failure reports; faults met: " << Met('e') << " errors, " << Met('s') << " short counts, "
                  << Met('z') << " early ends\n";
    }

private:
    struct TVerdict {
        std::set<std::pair<std::string, std::string>> reports;  // empty: the run must overcome it
        bool mustFail = false;
    };

    TVerdict VerdictOn(const TLoggedCall& call, const TScene& scene) const {
        TVerdict verdict;
        if (call.fault.front() == 's') {
            return verdict;
        }
        const int error = call.fault.front() == 'e' ? std::atoi(call.fault.c_str() + 1) : 0;
        if (error == EINTR && kRetriedCalls.contains(call.name)) {
            return verdict;
        }
        const std::string reason = error != 0 ? std::strerror(error) : swfconv::kNothingWrittenText;
        // What the input's open says: another program's hold in words of our own.
        const std::string openReason = error == EWOULDBLOCK ? swfconv::kHeldByAnotherProgramText : reason;
        const std::string& name = call.name;
        if (name == "pread" || name == "read") {
            verdict.reports = {{"EReadError", swfconv::kReadErrorMessage}};
            verdict.mustFail = true;
        } else if (name == "pwrite" || name == "write") {
            verdict.reports = {{"EWriteError", swfconv::WriteErrorMessage(reason)}};
            verdict.mustFail = true;
        } else if (name == "fsync" || name == "fdatasync" || name == "close") {
            verdict.reports = {{"EWriteError", swfconv::WriteErrorMessage(reason)}};
        } else if (name == "open") {
            verdict.reports = {{"EFOpenError", swfconv::OpenErrorMessage(scene.input, openReason)},
                               {"EFCreateError", swfconv::CreateErrorMessage(scene.output, reason)}};
        } else if (name == "flock") {
            verdict.reports = {{"EFOpenError", swfconv::OpenErrorMessage(scene.input, openReason)}};
        } else if (name == "fstat") {
            // The input's kind and size, or the new file's own owner and mode beside the older one's.
            verdict.reports = {{"EFOpenError", swfconv::OpenErrorMessage(scene.input, openReason)},
                               {"EReadError", swfconv::kReadErrorMessage},
                               {"EFCreateError", swfconv::CreateErrorMessage(scene.output, reason)}};
        } else {
            // The output's checks, its access and its naming.
            verdict.reports = {{"EFCreateError", swfconv::CreateErrorMessage(scene.output, reason)}};
        }
        return verdict;
    }

    static TScene SceneOf(const TCase& run) {
        return TScene(InputFor(run.direction, run.bodySize), run.direction == TDirection::Decompress, run.withPrevious);
    }

    // A stuck child ends by its alarm, which survives the exec, and fails its case.
    static TChildSetup Bounded(TChildSetup setup) {
        setup.prepare = [prepare = setup.prepare] {
            prepare();
            ::alarm(kCaseSeconds);
        };
        return setup;
    }

    const std::vector<std::string>& CleanCalls(const TCase& run) {
        const TRunShape shape{run.direction, run.bodySize, run.withPrevious, run.namedTemporary};
        auto known = cleanCalls_.find(shape);
        if (known != cleanCalls_.end()) {
            return known->second;
        }
        const TScene scene = SceneOf(run);
        const TTempFolder logFolder;
        TFault fault;
        fault.namedTemporary = run.namedTemporary;
        fault.log = logFolder.File("calls");
        const TRunOutcome outcome = RunProgramInChild(scene.input, Bounded(WithFault(scene, fault)));
        ExpectConverted(scene, outcome);
        std::vector<std::string> calls;
        for (const TLoggedCall& call : ReadFaultLog(fault.log)) {
            calls.push_back(call.name);
        }
        EXPECT_GE(calls.size(), 10u) << "the shim did not see the run's calls";
        return cleanCalls_.emplace(shape, std::move(calls)).first->second;
    }

    long Met(char how) const {
        const auto found = faultsMet_.find(how);
        return found == faultsMet_.end() ? 0 : found->second;
    }

    std::map<TRunShape, std::vector<std::string>> cleanCalls_;
    std::map<char, long> faultsMet_;
    long runs_ = 0;
    long conversions_ = 0;
    long reports_ = 0;
};

long Setting(const char* name, long otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : otherwise;
}

// The seed after seed (splitmix64): each case's seed is enough to draw it again.
std::uint64_t NextSeed(std::uint64_t seed) {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

TEST(FaultFuzz, EveryRunConvertsExactlyOrReportsTheFaultItMetAndLosesNothing) {
    const long seconds = Setting("SWFCONV_FAULT_FUZZ_SECONDS", 0);
    const long cases = Setting("SWFCONV_FAULT_FUZZ_CASES", seconds > 0 ? -1 : 100);
    const char* givenSeed = std::getenv("SWFCONV_FAULT_FUZZ_SEED");
    const std::uint64_t firstSeed = givenSeed != nullptr && *givenSeed != '\0'
                                        ? std::strtoull(givenSeed, nullptr, 10)
                                        : std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32);
    std::cout << "fault fuzzing from seed " << firstSeed << "\n";

    TFaultFuzzer fuzzer;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::uint64_t seed = firstSeed;
    for (long done = 0; (cases < 0 || done < cases) && (seconds <= 0 || elapsed() < seconds); ++done) {
        const TCase run = fuzzer.Draw(seed);
        fuzzer.Run(run);
        if (HasFailure()) {
            std::cout << "the case with seed " << run.seed
                      << " failed; repeat it with SWFCONV_FAULT_FUZZ_SEED=" << run.seed
                      << " SWFCONV_FAULT_FUZZ_CASES=1\n";
            break;
        }
        seed = NextSeed(seed);
    }
    fuzzer.PrintFigures(firstSeed, elapsed());
}

}  // namespace
}  // namespace swfconv::test
