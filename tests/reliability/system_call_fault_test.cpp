// Every system call a run makes on its input and its output, failed in turn (fault_shim.c, loaded
// into a fresh process of the program), with the errors a failing disk and a full one give: the
// habit of SQLite's I/O-error tests. Whichever call fails, the run may end in one of two ways only:
// the success message with exactly the right bytes, or the failure report with the input unchanged,
// the older output untouched and nothing left beside them.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "child_process.h"
#include "child_run.h"
#include "failures.h"
#include "files.h"
#include "injected_faults.h"
#include "named_row.h"
#include "plain_create.h"
#include "scene.h"
#include "scripted_desktop.h"
#include "temp_folder.h"
#include "twin_check.h"
#include "what_a_user_sees.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBody = 64 * 1024;
using test::PrintTo;

// inPlace: the older output has a second name, so that the run writes it in place.
TScene SceneFor(TDirection direction, bool inPlace = false) {
    return TScene(InputFor(direction, kBody), direction == TDirection::Decompress, true, inPlace);
}

// The names of the watched calls a run without a fault makes, in order; the run must convert.
std::vector<std::string> CallsOfACleanRun(TDirection direction, TFault fault, bool inPlace = false) {
    const TTempFolder logFolder;
    fault.at = 0;
    fault.log = logFolder.File("calls");
    fault.plan.clear();
    const TScene scene = SceneFor(direction, inPlace);
    ExpectConverted(scene, RunProgramInChild(scene.input, WithFault(scene, fault)));
    std::vector<std::string> calls;
    for (const TLoggedCall& call : ReadFaultLog(fault.log)) {
        calls.push_back(call.name);
    }
    return calls;
}

// ---- A failing disk or a full one, in every call; every read and write cut short, or met by an
// end of the file that is not there.

struct TFailingCallRow {
    const char* name;
    TDirection direction;
    // How the call fails, as the shim takes it: ErrorFault(errno), kEarlyEndFault or ShortCountFault.
    std::string how;
    bool namedTemporary = false;
    // Only these calls are failed in turn; empty: every call of the run.
    std::string calls = {};
    // The older output has a second name: the run writes it in place, keeping a copy of its old
    // content until the new one is on disk.
    bool inPlace = false;
};

// The reason a write failure gives for the fault how.
std::string WriteFailureReason(const std::string& how) {
    return how == kEarlyEndFault ? swfconv::kNothingWrittenText : std::strerror(std::atoi(how.c_str() + 1));
}

class EverySystemCallFails : public testing::TestWithParam<TFailingCallRow> {};

TEST_P(EverySystemCallFails, EndsInSuccessOrInAReportThatLosesNothing) {
    const TFailingCallRow& row = GetParam();
    TFault fault;
    fault.calls = row.calls;
    fault.namedTemporary = row.namedTemporary;
    const std::vector<std::string> calls = CallsOfACleanRun(row.direction, fault, row.inPlace);
    ASSERT_GE(calls.size(), 10u) << "the shim did not see the run's calls";
    const bool shortCount = row.how.front() == 's';
    int reports = 0;
    for (std::size_t at = 1; at <= calls.size(); ++at) {
        const std::string& call = calls[at - 1];
        SCOPED_TRACE("call " + std::to_string(at) + " of " + std::to_string(calls.size()) + ": " + call);
        const TScene scene = SceneFor(row.direction, row.inPlace);
        fault.plan = std::to_string(at) + ":" + row.how;
        const TRunOutcome outcome = RunProgramInChild(scene.input, WithFault(scene, fault));
        if (shortCount) {
            // The loops carry on where a short count left off: the same bytes as ever.
            ExpectConverted(scene, outcome);
        } else if (call == "pread") {
            // Every read is of the input (or, in place, of the older output and the new content):
            // never an end of file, never a success, not even in the header, which is read a
            // byte at a time.
            ExpectFailureReport(outcome, "EReadError", swfconv::kReadErrorMessage);
        } else if (call == "pwrite" || (call == "fsync" && outcome.exitStatus != 0)) {
            // The output's writes, and its fsync (the folder's, after the rename, may fail unseen).
            ExpectFailureReport(outcome, "EWriteError", swfconv::WriteErrorMessage(WriteFailureReason(row.how)));
        }
        if (outcome.exited && outcome.exitStatus == 0) {
            // Only the removal of a temporary once the work is done may fail unseen.
            ExpectConverted(scene, outcome, call == "unlink");
        } else {
            ++reports;
            ASSERT_TRUE(outcome.exited) << outcome.Describe();
            EXPECT_EQ(outcome.exitStatus, 1) << outcome.Describe();
            EXPECT_TRUE(outcome.failureKind) << outcome.Describe();
            EXPECT_TRUE(outcome.infoMessages.empty()) << outcome.Describe();
            ExpectNothingLost(scene);
        }
    }
    std::cout << "[figures] " << row.name << ": " << calls.size() << " calls failed in turn, " << reports
              << " failure reports, " << calls.size() - reports << " conversions\n";
}

const TFailingCallRow kFailingCallRows[] = {
    {.name = "CompressingWithEIO", .direction = TDirection::Compress, .how = ErrorFault(EIO)},
    {.name = "CompressingWithENOSPC", .direction = TDirection::Compress, .how = ErrorFault(ENOSPC)},
    {.name = "DecompressingWithEIO", .direction = TDirection::Decompress, .how = ErrorFault(EIO)},
    {.name = "DecompressingWithENOSPC", .direction = TDirection::Decompress, .how = ErrorFault(ENOSPC)},
    {.name = "DecompressingWithEDQUOT",
     .direction = TDirection::Decompress,
     .how = ErrorFault(EDQUOT),
     .calls = "pwrite,fsync"},
    // A file system without unnamed files: the named temporary's calls fail too.
    {.name = "CompressingWithEIOAndANamedTemporary",
     .direction = TDirection::Compress,
     .how = ErrorFault(EIO),
     .namedTemporary = true},
    {.name = "DecompressingWithENOSPCAndANamedTemporary",
     .direction = TDirection::Decompress,
     .how = ErrorFault(ENOSPC),
     .namedTemporary = true},
    // A read that meets an end of the file before its size (a file still being written, a
    // device that misreports), a write that moves nothing and says nothing.
    {.name = "CompressingWithEarlyEnds",
     .direction = TDirection::Compress,
     .how = kEarlyEndFault,
     .calls = "pread,pwrite"},
    {.name = "DecompressingWithEarlyEnds",
     .direction = TDirection::Decompress,
     .how = kEarlyEndFault,
     .calls = "pread,pwrite"},
    // Written in place: a failure while the old content is copied, while the new one is written
    // or while the old one is put back leaves the older output as it was under both its names.
    {.name = "CompressingInPlaceWithEIO", .direction = TDirection::Compress, .how = ErrorFault(EIO), .inPlace = true},
    {.name = "DecompressingInPlaceWithENOSPC",
     .direction = TDirection::Decompress,
     .how = ErrorFault(ENOSPC),
     .inPlace = true},
    {.name = "DecompressingInPlaceWithEIOAndNamedTemporaries",
     .direction = TDirection::Decompress,
     .how = ErrorFault(EIO),
     .namedTemporary = true,
     .inPlace = true},
    {.name = "CompressingInPlaceWithEarlyEnds",
     .direction = TDirection::Compress,
     .how = kEarlyEndFault,
     .calls = "pread,pwrite",
     .inPlace = true},
    {.name = "DecompressingInPlaceWithShortCounts",
     .direction = TDirection::Decompress,
     .how = ShortCountFault(1),
     .calls = "pread,pwrite",
     .inPlace = true},
    // The twins: every read and write cut to one byte converts.
    {.name = "CompressingWithShortCounts",
     .direction = TDirection::Compress,
     .how = ShortCountFault(1),
     .calls = "pread,pwrite"},
    {.name = "DecompressingWithShortCounts",
     .direction = TDirection::Decompress,
     .how = ShortCountFault(1),
     .calls = "pread,pwrite"},
};

INSTANTIATE_TEST_SUITE_P(Rows, EverySystemCallFails, ::testing::ValuesIn(kFailingCallRows),
                         ::testing::PrintToStringParamName());

// ---- A signal interrupting the calls that can be interrupted: retried, the run converts.

struct TInterruptedRow {
    const char* name;
    TDirection direction;
    bool namedTemporary = false;
};

class EveryInterruptibleCallInterrupted : public testing::TestWithParam<TInterruptedRow> {};

TEST_P(EveryInterruptibleCallInterrupted, IsRetriedAndTheRunConverts) {
    const TInterruptedRow& row = GetParam();
    TFault fault;
    fault.error = EINTR;
    fault.calls = "open,flock,fsync,pread,pwrite,close";
    fault.namedTemporary = row.namedTemporary;
    const std::vector<std::string> calls = CallsOfACleanRun(row.direction, fault);
    ASSERT_GE(calls.size(), 8u);
    for (std::size_t at = 1; at <= calls.size(); ++at) {
        SCOPED_TRACE("call " + std::to_string(at) + ": " + calls[at - 1]);
        const TScene scene = SceneFor(row.direction);
        fault.at = static_cast<long>(at);
        ExpectConverted(scene, RunProgramInChild(scene.input, WithFault(scene, fault)));
    }
}

const TInterruptedRow kInterruptedRows[] = {
    {.name = "Compressing", .direction = TDirection::Compress},
    {.name = "Decompressing", .direction = TDirection::Decompress},
    {.name = "CompressingWithANamedTemporary", .direction = TDirection::Compress, .namedTemporary = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, EveryInterruptibleCallInterrupted, ::testing::ValuesIn(kInterruptedRows),
                         ::testing::PrintToStringParamName());

// ---- The older output's ACL, extended attributes and inode flags, carried over to the new file,
// whose calls fail: what the process may not give the new file makes the run write the older
// output in place, which keeps it all, as a plain create would; any other failure refuses the
// output before the body is read, naming the system's reason.

struct TAttributeFaultRow {
    const char* name;
    // The only call that counts, failed the at-th time.
    const char* call;
    int error;
    long at = 1;
    // Gives the older output (and the folder) what is carried over.
    const char* setUp;
    // Refused with this error's text; else converts in place, keeping everything.
    bool refused;
};

class AttributeCallFails : public testing::TestWithParam<TAttributeFaultRow> {};

TEST_P(AttributeCallFails, WritesInPlaceWhatMayNotBeGivenAndRefusesOtherwise) {
    const TAttributeFaultRow& row = GetParam();
    const TScene scene = SceneFor(TDirection::Compress);
    std::string output;
    const std::string setUp = std::string(row.setUp) + " " + Quoted(scene.output);
    ASSERT_EQ(RunCommand(setUp, output), 0) << setUp << ": " << output;
    ASSERT_EQ(RunCommand("setfacl -d -m u:daemon:rwx " + Quoted(scene.folder.Path()), output), 0) << output;
    const std::string before = WhatAUserSees(scene.output);
    const unsigned long inode = InodeOf(scene.output);
    TFault fault;
    const TTempFolder logFolder;
    fault.at = row.at;
    fault.error = row.error;
    fault.calls = row.call;
    fault.log = logFolder.File("calls");
    const TRunOutcome outcome = RunProgramInChild(scene.input, WithFault(scene, fault));
    const std::vector<TLoggedCall> calls = ReadFaultLog(fault.log);
    ASSERT_GE(calls.size(), static_cast<std::size_t>(row.at)) << "the run never made the call " << row.call;
    ASSERT_FALSE(calls[static_cast<std::size_t>(row.at) - 1].fault.empty()) << "the fault was not applied";
    if (row.refused) {
        ExpectFailureReport(outcome, "EFCreateError",
                            swfconv::CreateErrorMessage(scene.output, std::strerror(row.error)));
        ExpectNothingLost(scene);
    } else {
        ExpectConverted(scene, outcome);
        EXPECT_EQ(InodeOf(scene.output), inode) << "replaced by a new file";
    }
    EXPECT_EQ(WhatAUserSees(scene.output), before);
}

// The folder has a default ACL, which the new file inherits: where the older output has none
// beyond its mode, the new file must lose it again (fremovexattr).
const TAttributeFaultRow kAttributeFaultRows[] = {
    {.name = "UserAttributeNotPermitted",
     .call = "fsetxattr",
     .error = EPERM,
     .setUp = "setfattr -n user.origin -v x",
     .refused = false},
    {.name = "UserAttributeNotSupported",
     .call = "fsetxattr",
     .error = EOPNOTSUPP,
     .setUp = "setfattr -n user.origin -v x",
     .refused = false},
    {.name = "UserAttributeWithoutSpace",
     .call = "fsetxattr",
     .error = ENOSPC,
     .setUp = "setfattr -n user.origin -v x",
     .refused = true},
    {.name = "UserAttributeFailingAtTheDevice",
     .call = "fsetxattr",
     .error = EIO,
     .setUp = "setfattr -n user.origin -v x",
     .refused = true},
    {.name = "OlderOutputsAttributesUnreadable",
     .call = "fgetxattr",
     .error = EIO,
     .setUp = "setfattr -n user.origin -v x",
     .refused = true},
    {.name = "OlderOutputsAttributesUnlisted",
     .call = "flistxattr",
     .error = EIO,
     .setUp = "setfattr -n user.origin -v x",
     .refused = true},
    {.name = "AclNotPermitted",
     .call = "fsetxattr",
     .error = EPERM,
     .setUp = "setfacl -m u:nobody:rw-",
     .refused = false},
    {.name = "AclNotSupported",
     .call = "fsetxattr",
     .error = EOPNOTSUPP,
     .setUp = "setfacl -m u:nobody:rw-",
     .refused = false},
    {.name = "InheritedAclNotRemoved", .call = "fremovexattr", .error = EIO, .setUp = "chmod 0640", .refused = true},
    // chattr's flags: the first ioctl reads the older output's.
    {.name = "InodeFlagsUnreadable", .call = "ioctl", .error = EIO, .setUp = "chattr +d", .refused = true},
    // The third sets the new file's.
    {.name = "InodeFlagsNotPermitted",
     .call = "ioctl",
     .error = EPERM,
     .at = 3,
     .setUp = "chattr +d",
     .refused = false},
    {.name = "OwnerNotPermitted", .call = "fchown", .error = EPERM, .setUp = "chown daemon", .refused = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, AttributeCallFails, ::testing::ValuesIn(kAttributeFaultRows),
                         ::testing::PrintToStringParamName());

// ---- Where the file system offers no unnamed files (forced by the shim), the named temporary
// takes the folder's default ACL as a plain create of the output would, and sheds it again where
// the older output has none.

struct TNamedTemporaryRow {
    const char* name;
    bool withPrevious;
};

class NamedTemporaryInAFolderWithADefaultAcl : public testing::TestWithParam<TNamedTemporaryRow> {};

TEST_P(NamedTemporaryInAFolderWithADefaultAcl, LooksAsAPlainCreatesOutput) {
    const TScene scene(InputFor(TDirection::Compress, kBody), false, GetParam().withPrevious);
    const TScene twin(InputFor(TDirection::Compress, kBody), false, GetParam().withPrevious);
    std::string output;
    for (const TScene* side : {&scene, &twin}) {
        const std::string command =
            "setfacl -d -m u::rw-,g::rwx,o::---,u:daemon:rw-,m::rwx " + Quoted(side->folder.Path());
        ASSERT_EQ(RunCommand(command, output), 0) << output;
    }
    TFault fault;
    fault.namedTemporary = true;
    ExpectConverted(scene, RunProgramInChild(scene.input, WithFault(scene, fault)));
    EXPECT_EQ(DifferenceFromPlainCreatedTwin(scene.output, twin.output), "");
}

const TNamedTemporaryRow kNamedTemporaryRows[] = {
    {.name = "NewOutput", .withPrevious = false},
    {.name = "OlderOutputWithoutAcl", .withPrevious = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, NamedTemporaryInAFolderWithADefaultAcl, ::testing::ValuesIn(kNamedTemporaryRows),
                         ::testing::PrintToStringParamName());

// ---- The named temporary (forced by the shim) while it is written: another user who tries to open
// it gets in only where he could open the file a plain create would be writing. Tried right after
// the temporary is made, before anything else is done to it: one that will replace a file is its
// writer's alone then, where a new output is already what a plain create's would be; and again
// while the body is written, when it has the access of the file it replaces.

struct TTemporaryAccessRow {
    const char* name;
    // The older output's permission bits; 0: there is none.
    mode_t previousMode;
};

// Whether nobody, another user than the run's root, can open path for reading.
std::string OpenedByAnotherUser(const std::string& path) {
    return TextFromChild(
        [&path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return std::string(std::strerror(errno));
            }
            ::close(fd);
            return std::string("opened");
        },
        {.withoutPrivileges = true});
}

// The oracle: what nobody can do with the file a plain create of root writes, in place of an older
// one with previousMode (or none), under the same umask.
std::string OpenedWhileAPlainCreateWrites(mode_t previousMode) {
    const TTempFolder twin;
    fs::permissions(twin.Path(), fs::perms::all);
    const std::string path = twin.File("movie_comp.swf");
    if (previousMode != 0) {
        WriteBytes(path, ToBytes("older"));
        ::chmod(path.c_str(), previousMode);
    }
    const TPlainCreate create(path);
    return OpenedByAnotherUser(path);
}

class NamedTemporaryWhileWritten : public testing::TestWithParam<TTemporaryAccessRow> {};

TEST_P(NamedTemporaryWhileWritten, OpensForAnotherUserNeverWhereAPlainCreatesFileWouldNot) {
    const TTemporaryAccessRow& row = GetParam();
    const std::string expected = OpenedWhileAPlainCreateWrites(row.previousMode);
    // Every open of the run held in turn, once it is made, until one has made the temporary; then
    // the first write of the body.
    int tried = 0;
    for (const std::string_view hold : {std::string_view(kHoldAfterOpenFault), std::string_view(kHoldFault)}) {
        for (long at = 1; at <= 20; ++at) {
            const TScene scene(InputFor(TDirection::Compress, kBody), false, row.previousMode != 0);
            fs::permissions(scene.folder.Path(), fs::perms::all);
            if (row.previousMode != 0) {
                ::chmod(scene.output.c_str(), row.previousMode);
            }
            const TTempFolder logFolder;
            TFault fault;
            fault.namedTemporary = true;
            fault.calls = hold == kHoldFault ? "pwrite" : "open";
            // The ninth write is the body's first: the header goes out a byte a write.
            fault.plan = std::to_string(hold == kHoldFault ? 9 : at) + ":" + std::string(hold);
            fault.log = logFolder.File("calls");
            bool made = false;
            KilledWhereHeld(scene, fault, hold, [&](const TChildProcess&) {
                const std::set<std::string> temporaries = TemporariesIn(scene.folder.Path());
                made = !temporaries.empty();
                if (made) {
                    const bool justMade = hold == kHoldAfterOpenFault;
                    SCOPED_TRACE(justMade ? "right after it was made" : "while the body is written");
                    EXPECT_EQ(OpenedByAnotherUser(scene.folder.File(*temporaries.begin())),
                              justMade && row.previousMode != 0 ? std::strerror(EACCES) : expected);
                    ++tried;
                }
            });
            if (made || hold == kHoldFault) {
                break;
            }
        }
    }
    EXPECT_EQ(tried, 2) << "the temporary was not met right after it was made and while the body was written";
}

const TTemporaryAccessRow kTemporaryAccessRows[] = {
    {.name = "ReplacingAFileOnlyItsOwnerMayRead", .previousMode = 0600},
    {.name = "ReplacingAFileAllMayRead", .previousMode = 0644},
    {.name = "NewOutput", .previousMode = 0},
};

INSTANTIATE_TEST_SUITE_P(Rows, NamedTemporaryWhileWritten, ::testing::ValuesIn(kTemporaryAccessRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
