// Faults injected for real into a child process running the whole program: a full disk, exhausted
// memory, a locked, vanished or unwritable file, and a kill in the middle of writing. Each must end
// in its own failure report (or, for the kill, simply end) without losing anything.

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "bytes.h"
#include "child_run.h"
#include "failures.h"
#include "files.h"
#include "injected_faults.h"
#include "lock_holder.h"
#include "named_row.h"
#include "privileges.h"
#include "scene.h"
#include "swf_files.h"
#include "temp_folder.h"
#include "zlib_oracle.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;
using swfconv::CreateErrorMessage;
using swfconv::OpenErrorMessage;
using test::PrintTo;

void SetLimit(int resource, rlim_t value) {
    const struct rlimit limit { value, value };
    if (::setrlimit(resource, &limit) != 0) {
        throw std::runtime_error(std::string("setrlimit: ") + std::strerror(errno));
    }
}

// ---- Disk full: a file-size limit with its signal ignored, so writes fail with EFBIG. ----

struct TFileSizeRow {
    const char* name;
    TDirection direction;
    rlim_t limit;
    bool fits;
};

class DiskFullByFileSizeLimit : public testing::TestWithParam<TFileSizeRow> {};

TEST_P(DiskFullByFileSizeLimit, FailsWithWriteErrorAndLosesNothing) {
    const TFileSizeRow& row = GetParam();
    const TScene scene(InputFor(row.direction, kMiB), row.direction == TDirection::Decompress);
    TChildSetup setup;
    setup.prepare = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        SetLimit(RLIMIT_FSIZE, row.limit);
    };
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    if (row.fits) {
        ExpectConverted(scene, outcome);
    } else {
        // The file-size limit's own error, as the system words it.
        ExpectFailureReport(outcome, "EWriteError", swfconv::WriteErrorMessage(std::strerror(EFBIG)));
        ExpectNothingLost(scene);
    }
}

const TFileSizeRow kFileSizeRows[] = {
    {.name = "CompressingAt256KiB", .direction = TDirection::Compress, .limit = 256 * 1024, .fits = false},
    {.name = "DecompressingAt256KiB", .direction = TDirection::Decompress, .limit = 256 * 1024, .fits = false},
    // The header alone still fits: the body's write is what fails.
    {.name = "CompressingAt8Bytes", .direction = TDirection::Compress, .limit = 8, .fits = false},
    {.name = "DecompressingAt8Bytes", .direction = TDirection::Decompress, .limit = 8, .fits = false},
    // Not even the header fits.
    {.name = "CompressingAt4Bytes", .direction = TDirection::Compress, .limit = 4, .fits = false},
    {.name = "DecompressingAt4Bytes", .direction = TDirection::Decompress, .limit = 4, .fits = false},
    {.name = "CompressingAt4MiBFits", .direction = TDirection::Compress, .limit = 4 * kMiB, .fits = true},
    {.name = "DecompressingAt4MiBFits", .direction = TDirection::Decompress, .limit = 4 * kMiB, .fits = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, DiskFullByFileSizeLimit, ::testing::ValuesIn(kFileSizeRows),
                         ::testing::PrintToStringParamName());

// ---- Disk full for real: a 1 MiB tmpfs holding input and output. ----

// Mounts a small tmpfs on a folder for the test's life. Mounting needs root (as CI runs): a test
// that cannot mount fails.
class TSmallTmpfs {
public:
    TSmallTmpfs(const fs::path& where, const std::string& size) : where_(where) {
        fs::create_directory(where_);
        const std::string options = "size=" + size + ",mode=0755";
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        error_ = errno;
    }
    ~TSmallTmpfs() {
        if (mounted_) {
            ::umount2(where_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const noexcept { return mounted_; }
    std::string Error() const { return std::strerror(error_); }

private:
    fs::path where_;
    bool mounted_ = false;
    int error_ = 0;
};

struct TTmpfsRow {
    const char* name;
    TDirection direction;
    const char* size;
    bool fits;
};

class DiskFullOnTmpfs : public testing::TestWithParam<TTmpfsRow> {};

TEST_P(DiskFullOnTmpfs, FailsWithWriteErrorAndLosesNothing) {
    const TTmpfsRow& row = GetParam();
    TTempFolder outer;
    const TSmallTmpfs tmpfs(outer.Path() / "disk", row.size);
    ASSERT_TRUE(tmpfs.Mounted()) << "cannot mount a tmpfs here: " << tmpfs.Error();
    // 600 KiB in and 600 KiB out do not fit into 1 MiB; the decompressed 2 MiB neither.
    const std::size_t plainSize = row.direction == TDirection::Compress ? 600 * 1024 : 2 * kMiB;
    const Bytes bytes = InputFor(row.direction, plainSize);
    const std::string input = (outer.Path() / "disk" / "movie.swf").string();
    const std::string output =
        (outer.Path() / "disk" / (row.direction == TDirection::Compress ? "movie_comp.swf" : "movie_decomp.swf"))
            .string();
    const Bytes previous(64 * 1024, 'p');
    WriteBytes(input, bytes);
    WriteBytes(output, previous);

    const TRunOutcome outcome = RunProgramInChild(input);
    EXPECT_TRUE(ReadBytes(input) == bytes);
    EXPECT_TRUE(TemporariesIn(outer.Path() / "disk").empty());
    EXPECT_EQ(EntriesOf(outer.Path() / "disk").size(), 2u);
    if (row.fits) {
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.Describe();
        EXPECT_GT(ReadBytes(output).size(), 8u);
    } else {
        ExpectFailureReport(outcome, "EWriteError", swfconv::WriteErrorMessage(std::strerror(ENOSPC)));
        EXPECT_TRUE(ReadBytes(output) == previous) << "the file that had the output's name changed";
    }
}

const TTmpfsRow kTmpfsRows[] = {
    {.name = "Compressing", .direction = TDirection::Compress, .size = "1m", .fits = false},
    {.name = "Decompressing", .direction = TDirection::Decompress, .size = "1m", .fits = false},
    {.name = "CompressingOn8MiBFits", .direction = TDirection::Compress, .size = "8m", .fits = true},
    {.name = "DecompressingOn8MiBFits", .direction = TDirection::Decompress, .size = "8m", .fits = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, DiskFullOnTmpfs, ::testing::ValuesIn(kTmpfsRows), ::testing::PrintToStringParamName());

// ---- Memory exhausted: an address-space limit on a fresh process running the program. ----
// A 96 MiB body passes through in blocks: it converts in an address space smaller than itself,
// whether it compresses or not, and where not even the blocks and zlib's state fit, the run ends
// in its report of too little memory, losing nothing.

struct TMemoryRow {
    const char* name;
    TDirection direction;
    rlim_t limit;
    const char* kind = nullptr;  // nullptr: converts
    const char* message = nullptr;
    bool zerosBody = false;  // compressing: a body of zeros instead of one that does not compress
};

class MemoryExhausted : public testing::TestWithParam<TMemoryRow> {};

TEST_P(MemoryExhausted, FailsInTheNamedStepAndLosesNothing) {
    // The sanitizer build does not list these rows (CMakeLists.txt); the release build runs them.
    ASSERT_FALSE(kUnderAddressSanitizer)
        << "AddressSanitizer's shadow memory does not fit under an address-space limit";
    const TMemoryRow& row = GetParam();
    constexpr std::size_t kBody = 96 * kMiB;
    const Bytes bytes =
        row.direction == TDirection::Compress
            ? Concat(SwfHeader('F', 10, 8 + kBody), row.zerosBody ? Bytes(kBody, 0) : IncompressibleBytes(kBody))
            : Concat(SwfHeader('C', 10, 8 + kBody), ZerosZlibStream(kBody / kMiB));
    const TScene scene(bytes, row.direction == TDirection::Decompress);
    TChildSetup setup;
    setup.freshProcess = true;
    setup.prepare = [&] { SetLimit(RLIMIT_AS, row.limit); };
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    if (row.kind == nullptr) {
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.Describe();
        EXPECT_TRUE(outcome.infoMessages.size() == 1 && !outcome.failureKind) << outcome.Describe();
        EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes);
        EXPECT_TRUE(ReadBytes(scene.output) == scene.ExpectedOutput());
        EXPECT_TRUE(TemporariesIn(scene.folder.Path()).empty());
    } else {
        ExpectFailureReport(outcome, row.kind, row.message);
        ExpectNothingLost(scene);
    }
}

const TMemoryRow kMemoryRows[] = {
    {.name = "CompressingAt64MiBConverts", .direction = TDirection::Compress, .limit = 64 * kMiB},
    {.name = "CompressingZerosAt64MiBConverts",
     .direction = TDirection::Compress,
     .limit = 64 * kMiB,
     .zerosBody = true},
    {.name = "DecompressingAt64MiBConverts", .direction = TDirection::Decompress, .limit = 64 * kMiB},
    {.name = "CompressingAt12MiB",
     .direction = TDirection::Compress,
     .limit = 12 * kMiB,
     .kind = "EOutOfMemory",
     .message = swfconv::kOutOfMemoryMessage},
    {.name = "DecompressingAt12MiB",
     .direction = TDirection::Decompress,
     .limit = 12 * kMiB,
     .kind = "EOutOfMemory",
     .message = swfconv::kOutOfMemoryMessage},
};

INSTANTIATE_TEST_SUITE_P(Rows, MemoryExhausted, ::testing::ValuesIn(kMemoryRows), ::testing::PrintToStringParamName());

// ---- The input's lock: only one that another process holds refuses the input. That process's
// lock is real, and the input converts once it is released; the file system may refuse a lock
// itself (the shim injects it into the run's flock): NFS answers an exclusive lock on a read-only
// descriptor with EBADF, others with ENOLCK or EOPNOTSUPP.

enum class TOtherProcess { opNone, opHoldsTheLock, opHeldAndReleasedIt };
using enum TOtherProcess;

struct TLockRow {
    const char* name;
    TOtherProcess otherProcess = opNone;
    // The error the input's flock meets; 0: none.
    int flockFails = 0;
    // The reason the open error names; nullptr: converts.
    const char* refusedWith = nullptr;
};

class InputLock : public testing::TestWithParam<TLockRow> {};

TEST_P(InputLock, RefusesTheInputOnlyWhereAnotherProcessHoldsIt) {
    const TLockRow& row = GetParam();
    const TScene scene(InputFor(TDirection::Compress, 64 * 1024), false);
    std::optional<TLockHolder> holder;
    if (row.otherProcess != opNone) {
        holder.emplace(scene.input);
    }
    if (row.otherProcess == opHeldAndReleasedIt) {
        holder->Release();
    }
    TChildSetup setup;
    if (row.flockFails != 0) {
        TFault fault;
        fault.at = 1;
        fault.error = row.flockFails;
        fault.calls = "flock";
        setup = WithFault(scene, fault);
    }
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    if (row.refusedWith == nullptr) {
        ExpectConverted(scene, outcome);
    } else {
        ExpectFailureReport(outcome, "EFOpenError", OpenErrorMessage(scene.input, row.refusedWith));
        ExpectNothingLost(scene);
    }
}

const TLockRow kLockRows[] = {
    {.name = "HeldByAnotherProcess", .otherProcess = opHoldsTheLock, .refusedWith = swfconv::kHeldByAnotherProgramText},
    {.name = "ReleasedByAnotherProcessConverts", .otherProcess = opHeldAndReleasedIt},
    {.name = "RefusedByNfsAsABadDescriptorConverts", .flockFails = EBADF},
    {.name = "RefusedAsNoLocksAvailableConverts", .flockFails = ENOLCK},
    {.name = "RefusedAsNotSupportedConverts", .flockFails = EOPNOTSUPP},
    {.name = "RefusedAsHeldByAnotherProcess",
     .flockFails = EWOULDBLOCK,
     .refusedWith = swfconv::kHeldByAnotherProgramText},
};

INSTANTIATE_TEST_SUITE_P(Rows, InputLock, ::testing::ValuesIn(kLockRows), ::testing::PrintToStringParamName());

// ---- The input gone, or replaced, between choosing and opening: the run opens what the name
// names when it opens it.

struct TAfterChoosingRow {
    const char* name;
    // What happens to the chosen compressed movie meanwhile: removed, or replaced by a plain one.
    bool replaced = false;
};

class InputChangedAfterChoosing : public testing::TestWithParam<TAfterChoosingRow> {};

TEST_P(InputChangedAfterChoosing, TheRunOpensWhatTheNameNamesThen) {
    const TAfterChoosingRow& row = GetParam();
    if (!row.replaced) {
        const TScene scene(InputFor(TDirection::Decompress, 64 * 1024), true);
        TChildSetup setup;
        setup.beforeChoosing = [&] { fs::remove(scene.input); };
        const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
        ExpectFailureReport(outcome, "EFOpenError", OpenErrorMessage(scene.input, std::strerror(ENOENT)));
        ExpectNothingLost(scene, false);
        return;
    }
    // The scene holds the movie that replaces the chosen one, and expects its conversion.
    const TScene scene(InputFor(TDirection::Compress, 64 * 1024), false);
    WriteBytes(scene.input, CompressedSwf(MovieLikeBytes(1000)));
    TChildSetup setup;
    setup.beforeChoosing = [&] { WriteBytes(scene.input, scene.inputBytes); };
    ExpectConverted(scene, RunProgramInChild(scene.input, setup));
}

const TAfterChoosingRow kAfterChoosingRows[] = {
    {.name = "Removed"},
    // Converted as the plain movie it is by then, not as the compressed one chosen.
    {.name = "ReplacedByAPlainMovieConvertsThatOne", .replaced = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, InputChangedAfterChoosing, ::testing::ValuesIn(kAfterChoosingRows),
                         ::testing::PrintToStringParamName());

// ---- The output's folder not writable. Root ignores permission bits, so the child gives up root
// and runs as nobody; a folder nobody may write to converts, which shows the bits are what stop it.

struct TFolderRow {
    const char* name;
    fs::perms folderPermissions;
    // Of the file that already has the output's name; a plain create needs to write it.
    fs::perms previousOutputPermissions;
    bool writable;
};

class OutputFolderNotWritable : public testing::TestWithParam<TFolderRow> {};

TEST_P(OutputFolderNotWritable, FailsWithCreateErrorAndLosesNothing) {
    const TFolderRow& row = GetParam();
    const TScene scene(InputFor(TDirection::Compress, 64 * 1024), false);
    fs::permissions(scene.input,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(scene.output, row.previousOutputPermissions);
    fs::permissions(scene.folder.Path(), row.folderPermissions);
    TChildSetup setup;
    setup.prepare = DropPrivileges;
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    fs::permissions(scene.folder.Path(), fs::perms::owner_all);
    if (row.writable) {
        ExpectConverted(scene, outcome);
    } else {
        ExpectFailureReport(outcome, "EFCreateError", CreateErrorMessage(scene.output, std::strerror(EACCES)));
        ExpectNothingLost(scene);
    }
}

const TFolderRow kFolderRows[] = {
    {.name = "ReadAndSearchOnly",
     .folderPermissions = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
     .previousOutputPermissions =
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
     .writable = false},
    {.name = "WritableByAllConverts",
     .folderPermissions = fs::perms::all,
     .previousOutputPermissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write,
     .writable = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, OutputFolderNotWritable, ::testing::ValuesIn(kFolderRows),
                         ::testing::PrintToStringParamName());

// ---- Killed with SIGKILL while the output is being written. The shim holds the run inside one
// call of its writing, so that the kill lands there and nowhere else: a run that is not held there,
// or holds the wrong part of the output then, fails the row.

// What the temporary holds when the kill lands.
enum class TWritten { wrHeaderOnly, wrPartOfTheBody, wrWholeBody };
using enum TWritten;

struct TKillRow {
    const char* name;
    TDirection direction;
    bool withPrevious = true;
    // The call the run is held in: the heldAt-th of those named heldIn, on the run's files.
    const char* heldIn;
    long heldAt;
    TWritten written;
};

class KilledWhileWriting : public testing::TestWithParam<TKillRow> {};

TEST_P(KilledWhileWriting, LeavesTheOutputNameAsItWas) {
    const TKillRow& row = GetParam();
    // Written in several pieces when decompressed (the core writes at most 8 MiB a call).
    constexpr std::size_t kBody = 32 * kMiB;
    const Bytes bytes = row.direction == TDirection::Compress
                            ? Concat(SwfHeader('F', 10, 8 + kBody), Bytes(kBody, 0))
                            : Concat(SwfHeader('C', 10, 8 + kBody), ZerosZlibStream(kBody / kMiB));
    const TScene scene(bytes, row.direction == TDirection::Decompress, row.withPrevious);
    const TTempFolder logFolder;
    TFault fault;
    fault.calls = row.heldIn;
    fault.plan = std::to_string(row.heldAt) + ":" + kHoldFault;
    fault.log = logFolder.File("calls");

    std::optional<std::uintmax_t> sizeAtKill;
    const auto [held, outcome] = KilledWhereHeld(scene, fault, kHoldFault, [&](const TChildProcess& child) {
        // Watched through the child's descriptors: an unnamed temporary has no name to list.
        if (const auto temporary = FileBeingWrittenBy(child.pid, scene.folder.Path())) {
            std::error_code unreadable;
            const std::uintmax_t size = fs::file_size(*temporary, unreadable);
            if (!unreadable) {
                sizeAtKill = size;
            }
        }
    });
    ASSERT_TRUE(held) << "the run was not held in " << row.heldIn << " " << row.heldAt
                      << ", so no kill could land there: " << outcome.Describe();
    ASSERT_EQ(outcome.signal, SIGKILL) << outcome.Describe();
    ASSERT_TRUE(sizeAtKill) << "no temporary was open at the kill";
    std::cout << "[figures] killed " << row.name << " with the temporary at " << *sizeAtKill << " bytes\n";
    switch (row.written) {
        case wrHeaderOnly:
            EXPECT_EQ(*sizeAtKill, 8u);
            break;
        case wrPartOfTheBody:
            EXPECT_GT(*sizeAtKill, 8u);
            EXPECT_LT(*sizeAtKill, 8 + kBody);
            break;
        case wrWholeBody:
            EXPECT_EQ(*sizeAtKill, 8 + kBody);
            break;
    }

    EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes);
    if (scene.previousOutput) {
        EXPECT_TRUE(ReadBytes(scene.output) == *scene.previousOutput) << "the previous file was damaged";
    } else {
        EXPECT_FALSE(FileExists(scene.output)) << "a partial file appeared at the output's name";
    }
    // A killed process cannot tidy up; its temporary had no name, so the kernel took it away.
    EXPECT_EQ(EntriesOf(scene.folder.Path()).size(), scene.previousOutput ? 2u : 1u);
}

// The header goes out a byte a write, so that the body's first write is the ninth.
const TKillRow kKillRows[] = {
    // The body compressed, its write begun: the header alone is on disk.
    {.name = "WhileWritingTheCompressedBody",
     .direction = TDirection::Compress,
     .heldIn = "pwrite",
     .heldAt = 9,
     .written = wrHeaderOnly},
    // The header and the first piece of the body written, the second under way.
    {.name = "WhileWritingDecompressedBody",
     .direction = TDirection::Decompress,
     .heldIn = "pwrite",
     .heldAt = 10,
     .written = wrPartOfTheBody},
    {.name = "WhileWritingDecompressedBodyWithNoPreviousFile",
     .direction = TDirection::Decompress,
     .withPrevious = false,
     .heldIn = "pwrite",
     .heldAt = 10,
     .written = wrPartOfTheBody},
    // The whole body written, the temporary being flushed before the rename.
    {.name = "AfterTheBodyIsWritten",
     .direction = TDirection::Decompress,
     .heldIn = "fsync",
     .heldAt = 1,
     .written = wrWholeBody},
};

INSTANTIATE_TEST_SUITE_P(Rows, KilledWhileWriting, ::testing::ValuesIn(kKillRows), ::testing::PrintToStringParamName());

// ---- Written in place (the older output has a second name, which a rename would cut off): killed
// while the old content is copied, or while the new one is written over it. The old content is
// never lost: untouched in the file, or whole in a copy a user can find.

struct TInPlaceKillRow {
    const char* name;
    // The write the run is held in, counted among all its writes: a byte each for the header,
    // sixteen blocks of 2 MiB for the body, one for the copy of the old content, then pieces of
    // 4 MiB over the older output.
    long heldAt;
    // The older output was being written when the kill landed.
    bool overwriting;
};

class KilledWhileWritingInPlace : public testing::TestWithParam<TInPlaceKillRow> {};

TEST_P(KilledWhileWritingInPlace, LeavesTheOldContentInTheFileOrInACopy) {
    const TInPlaceKillRow& row = GetParam();
    constexpr std::size_t kBody = 32 * kMiB;
    const TScene scene(Concat(SwfHeader('C', 10, 8 + kBody), ZerosZlibStream(kBody / kMiB)), true, true, true);
    const TTempFolder logFolder;
    TFault fault;
    fault.calls = "pwrite";
    fault.plan = std::to_string(row.heldAt) + ":" + kHoldFault;
    fault.log = logFolder.File("calls");
    const auto [held, outcome] = KilledWhereHeld(scene, fault);
    ASSERT_TRUE(held) << "the run was not held in write " << row.heldAt << ": " << outcome.Describe();
    ASSERT_EQ(outcome.signal, SIGKILL) << outcome.Describe();
    if (!row.overwriting) {
        // The copy had no name yet: the kernel took it away with the process.
        ExpectNothingLost(scene);
        return;
    }
    const std::set<std::string> copies = TemporariesIn(scene.folder.Path());
    ASSERT_EQ(copies.size(), 1u) << "no copy of the old content, or more than one";
    const std::string copy = *copies.begin();
    EXPECT_TRUE(IsCopyOfOldContent(copy, "movie_decomp.swf")) << copy;
    EXPECT_TRUE(ReadBytes(scene.folder.Path() / copy) == *scene.previousOutput) << "the copy is not the old content";
    // Part of the new content is over the old one, under both names, which are still one file.
    const Bytes written = ReadBytes(scene.output);
    const Bytes expected = scene.ExpectedOutput();
    EXPECT_GE(written.size(), 4 * kMiB);
    EXPECT_LT(written.size(), expected.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin())) << "not the new content's start";
    EXPECT_TRUE(ReadBytes(scene.secondName) == written);
    EXPECT_EQ(EntriesOf(scene.folder.Path()),
              (std::set<std::string>{"movie.swf", "movie_decomp.swf", "other_name.swf", copy}));
    EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes);
}

const TInPlaceKillRow kInPlaceKillRows[] = {
    {.name = "WhileTheOldContentIsCopied", .heldAt = 25, .overwriting = false},
    {.name = "WhileTheNewContentIsWrittenOverIt", .heldAt = 28, .overwriting = true},
};

INSTANTIATE_TEST_SUITE_P(Rows, KilledWhileWritingInPlace, ::testing::ValuesIn(kInPlaceKillRows),
                         ::testing::PrintToStringParamName());

// ---- Written in place in a folder a group shares (set-group-ID, 2775, of the group nogroup): the
// file is another member's (daemon's, of that group) and the writer, nobody, a member too, may
// write it but not give a new file its owner; or the writer is the file's owner, and the file has a
// second name. Killed in each step of the write. What is left of the old content can be read by
// whoever can read the file (the twin every reader is held against), by nobody else; its name says
// whose it is and when it was made; and a second run keeps it and names it, where a first run's
// kill left one, or converts, where none was left.

constexpr uid_t kFileOwner = 1;  // daemon
constexpr gid_t kSharedGroup = kNobodyId;
constexpr uid_t kStranger = 2;  // bin, in no group of the folder's

// Someone who reads, or writes, as his own user with his own groups.
struct TUser {
    const char* name;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

const TUser kTheWriter{"the writer", kNobodyId, kSharedGroup, {}};
const TUser kTheFilesOwner{"the file's owner", kFileOwner, kFileOwner, {kSharedGroup}};
const TUser kAStranger{"a stranger", kStranger, kStranger, {}};
// sys and sync: a member of the owner's own group alone, and of the folder's group alone.
const TUser kInTheOwnersGroup{"a member of the owner's group", 3, 3, {kFileOwner}};
const TUser kInTheFoldersGroup{"a member of the folder's group", 4, 4, {kSharedGroup}};

// Makes this process user for good; raises std::runtime_error where it cannot.
void Become(const TUser& user) {
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        throw std::runtime_error(std::string("cannot become ") + user.name + ": " + std::strerror(errno));
    }
}

// Whether user may open path for reading, as the kernel decides it for him.
bool MayRead(const TUser& user, const fs::path& path) {
    const TChildEnd end = RunChild([&](int) {
        Become(user);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return 1;
        }
        ::close(fd);
        return 0;
    });
    if (!end.exited || end.exitStatus > 1) {
        throw std::runtime_error("no answer as " + std::string(user.name) + ": " + end.report);
    }
    return end.exitStatus == 0;
}

// What the file holds when the kill lands.
enum class THeldFile { hfUntouched, hfPartlyNew, hfNew };
using enum THeldFile;

struct TGroupKillRow {
    const char* name;
    // The call the run is held in: the heldAt-th of those named heldIn on the run's files.
    const char* heldIn;
    long heldAt;
    // The writer is the file's owner, and the file has a second name; else the writer is nobody.
    bool byTheOwner = false;
    mode_t fileMode = 0660;
    // The file's group: the folder's, which its members share, or the owner's own; and its access
    // list (setfacl -m), where it has one.
    gid_t fileGroup = kSharedGroup;
    const char* fileAcl = nullptr;
    bool copyLeft;
    THeldFile file;
};

class KilledWhileWritingInAGroupsFolder : public testing::TestWithParam<TGroupKillRow> {};

TEST_P(KilledWhileWritingInAGroupsFolder, LeavesACopyThatWhoeverMayReadTheFileMayRead) {
    const TGroupKillRow& row = GetParam();
    constexpr std::size_t kBody = 32 * kMiB;
    const TScene scene(Concat(SwfHeader('C', 10, 8 + kBody), ZerosZlibStream(kBody / kMiB)), true, true,
                       row.byTheOwner);
    ASSERT_EQ(::chown(scene.folder.Path().c_str(), 0, kSharedGroup), 0);
    ASSERT_EQ(::chmod(scene.folder.Path().c_str(), 02775), 0);
    ASSERT_EQ(::chmod(scene.input.c_str(), 0644), 0);
    ASSERT_EQ(::chown(scene.output.c_str(), kFileOwner, row.fileGroup), 0);
    ASSERT_EQ(::chmod(scene.output.c_str(), row.fileMode), 0);
    if (row.fileAcl != nullptr) {
        std::string output;
        ASSERT_EQ(RunCommand("setfacl -m " + std::string(row.fileAcl) + " " + Quoted(scene.output), output), 0)
            << output;
    }
    const TUser& writer = row.byTheOwner ? kTheFilesOwner : kTheWriter;
    const TTempFolder logFolder;
    ASSERT_EQ(::chmod(logFolder.Path().c_str(), 0777), 0);
    TFault fault;
    fault.calls = row.heldIn;
    fault.plan = std::to_string(row.heldAt) + ":" + kHoldFault;
    fault.log = logFolder.File("calls");
    fault.becomeUser = [&writer] { Become(writer); };
    const std::string before = LocalTimeNow();
    const auto [held, outcome] = KilledWhereHeld(scene, fault);
    const std::string after = LocalTimeNow();
    ASSERT_TRUE(held) << "the run was not held in " << row.heldIn << " " << row.heldAt << ": " << outcome.Describe();
    ASSERT_EQ(outcome.signal, SIGKILL) << outcome.Describe();

    const Bytes expected = scene.ExpectedOutput();
    const Bytes written = ReadBytes(scene.output);
    switch (row.file) {
        case hfUntouched:
            EXPECT_TRUE(written == *scene.previousOutput) << "the file was touched";
            break;
        case hfPartlyNew:
            EXPECT_GT(written.size(), scene.previousOutput->size());
            EXPECT_LT(written.size(), expected.size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin())) << "not the new content's start";
            break;
        case hfNew:
            EXPECT_TRUE(written == expected) << "not the whole new content";
            break;
    }
    const std::set<std::string> copies = TemporariesIn(scene.folder.Path());
    ASSERT_EQ(copies.size(), row.copyLeft ? 1u : 0u);
    const std::string secondRunLog = logFolder.File("second");
    TFault second;
    second.log = secondRunLog;
    second.becomeUser = fault.becomeUser;
    if (!row.copyLeft) {
        // The twin that converts: nothing was lost, so nothing stands in the way.
        ExpectConverted(scene, RunProgramInChild(scene.input, WithFault(scene, second)));
        return;
    }
    const std::string copy = *copies.begin();
    const fs::path copyPath = scene.folder.Path() / copy;
    EXPECT_TRUE(IsCopyOfOldContent(copy, "movie_decomp.swf")) << copy;
    EXPECT_LE(before, TimeInCopyName(copy)) << copy;
    EXPECT_GE(after, TimeInCopyName(copy)) << copy;
    EXPECT_TRUE(ReadBytes(copyPath) == *scene.previousOutput) << "the copy is not the old content";
    struct stat file {};
    struct stat kept {};
    ASSERT_EQ(::stat(scene.output.c_str(), &file), 0);
    ASSERT_EQ(::stat(copyPath.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_uid, writer.uid);
    if (row.fileGroup == kSharedGroup) {
        EXPECT_EQ(kept.st_gid, file.st_gid);
        EXPECT_EQ(kept.st_mode & 07777, file.st_mode & 07777);
    }
    for (const TUser* reader : {&kTheWriter, &kTheFilesOwner, &kAStranger, &kInTheOwnersGroup, &kInTheFoldersGroup}) {
        EXPECT_EQ(MayRead(*reader, copyPath), MayRead(*reader, scene.output)) << reader->name;
    }

    // Killed again in the same call, had it got there: it refuses first, naming the copy, which
    // stays as it was beside the file as it was.
    second.calls = fault.calls;
    second.plan = fault.plan;
    const auto [heldAgain, again] = KilledWhereHeld(scene, second);
    EXPECT_FALSE(heldAgain) << "the second run went on to write in place";
    ExpectFailureReport(again, "EFCreateError",
                        swfconv::CreateErrorMessage(scene.output, swfconv::EarlierCopyText(Utf8(copyPath))));
    EXPECT_EQ(TemporariesIn(scene.folder.Path()), copies);
    EXPECT_TRUE(ReadBytes(copyPath) == *scene.previousOutput) << "the copy changed";
    EXPECT_TRUE(ReadBytes(scene.output) == written) << "the file changed";
    EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes);
}

// The writes as KilledWhileWritingInPlace counts them: 25 copies the old content, 26 on write the
// new one over it in pieces of 4 MiB. The copy is cut to its length (the first ftruncate), then the
// file (the second); the one removal is the copy's.
const TGroupKillRow kGroupKillRows[] = {
    {.name = "WhileTheOldContentIsCopied", .heldIn = "pwrite", .heldAt = 25, .copyLeft = false, .file = hfUntouched},
    {.name = "WhileTheNewContentIsWrittenOverIt",
     .heldIn = "pwrite",
     .heldAt = 28,
     .copyLeft = true,
     .file = hfPartlyNew},
    {.name = "WhileTheNewContentIsWrittenOverItReadableByAll",
     .heldIn = "pwrite",
     .heldAt = 28,
     .fileMode = 0664,
     .copyLeft = true,
     .file = hfPartlyNew},
    {.name = "WhileTheNewContentIsWrittenOverItByTheOwner",
     .heldIn = "pwrite",
     .heldAt = 28,
     .byTheOwner = true,
     .copyLeft = true,
     .file = hfPartlyNew},
    // The writer may use the file by a named entry of its list, and is not in its group, which he
    // cannot give the copy: the copy names the file's owner and group in its own list.
    {.name = "WhileTheNewContentIsWrittenOverItByAWriterOutsideTheFilesGroup",
     .heldIn = "pwrite",
     .heldAt = 28,
     .fileMode = 0640,
     .fileGroup = kFileOwner,
     .fileAcl = "u:nobody:rw-",
     .copyLeft = true,
     .file = hfPartlyNew},
    {.name = "WhenTheFileIsCut", .heldIn = "ftruncate", .heldAt = 2, .copyLeft = true, .file = hfNew},
    {.name = "WhenTheCopyIsRemoved", .heldIn = "unlink", .heldAt = 1, .copyLeft = true, .file = hfNew},
    {.name = "WhenTheCopyIsRemovedByTheOwner",
     .heldIn = "unlink",
     .heldAt = 1,
     .byTheOwner = true,
     .copyLeft = true,
     .file = hfNew},
};

INSTANTIATE_TEST_SUITE_P(Rows, KilledWhileWritingInAGroupsFolder, ::testing::ValuesIn(kGroupKillRows),
                         ::testing::PrintToStringParamName());

// ---- Written in place, the new content's write fails, and so does the first write that puts the
// old content back: the copy stays, and the report says where it lies.
TEST(InPlaceWriteFails, AndSoDoesPuttingTheOldContentBackTheReportNamesTheCopy) {
    const TScene scene(InputFor(TDirection::Compress, 64 * 1024), false, true, true);
    const TTempFolder logFolder;
    TFault fault;
    fault.calls = "pwrite";
    // A byte each for the header, one for the body, one for the copy; then the new content's
    // write, and the first to put the old one back.
    fault.plan = "11:e" + std::to_string(EIO) + ",12:e" + std::to_string(ENOSPC);
    fault.log = logFolder.File("calls");
    const TRunOutcome outcome = RunProgramInChild(scene.input, WithFault(scene, fault));
    const std::vector<TLoggedCall> calls = ReadFaultLog(fault.log);
    ASSERT_GE(calls.size(), 12u);
    ASSERT_FALSE(calls[10].fault.empty() || calls[11].fault.empty()) << "the faults were not applied";
    const std::set<std::string> copies = TemporariesIn(scene.folder.Path());
    ASSERT_EQ(copies.size(), 1u);
    const std::string copy = scene.folder.File(*copies.begin());
    EXPECT_TRUE(ReadBytes(copy) == *scene.previousOutput) << "the copy is not the old content";
    ExpectFailureReport(outcome, "EWriteError",
                        swfconv::WriteErrorMessage(std::strerror(ENOSPC)) + ". " + swfconv::OldContentKeptText(copy));
    EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes);
}

}  // namespace
}  // namespace swfconv::test
