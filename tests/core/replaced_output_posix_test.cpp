// A file that already has the output's name, replaced by the run and, as its twin, by the facility
// the run stands in for: a plain create (open with O_TRUNC, one write). Everything a user can read
// of the two must agree: mode, owner and group, getfacl, every extended attribute, the name's
// spelling. On the test folder's own file system, on tmpfs, and on FAT32, exFAT and NTFS images
// mounted through their FUSE drivers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "failures.h"
#include "files.h"
#include "mounted_image.h"
#include "named_row.h"
#include "output_path.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "temp_folder.h"
#include "what_a_user_sees.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;

// 8 header bytes and a little body: a movie that converts.
const Bytes kMovie = ToBytes("FWS\x0a\x18\0\0\0plain body of a movie");
// Five bytes of a plain movie: were its body read before the output was refused, the run would
// fail with EReadError instead.
const Bytes kTruncatedMovie = ToBytes("FWS\x0a\x18");
const Bytes kKept = ToBytes("kept");

// Runs command; the test fails with its output unless it succeeds.
void Shell(const std::string& command) {
    std::string output;
    EXPECT_EQ(RunCommand(command, output), 0) << command << ": " << output;
}

// What body gives, run in a child that gave up root when asNormalUser (and this is root), else
// here. body must not use GoogleTest's checks: a child's failures would be lost.
std::string AsUser(bool asNormalUser, const std::function<std::string()>& body) {
    if (!asNormalUser) {
        return body();
    }
    int report[2];
    if (::pipe(report) != 0) {
        return "no pipe";
    }
    const int status = RunWithoutPrivileges([&] {
        const std::string text = body();
        return ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    return status == 0 ? text : "child ended with status " + std::to_string(status);
}

// The facility the run stands in for: kConverted, or why it failed.
std::string PlainCreate(const fs::path& path, const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written ? kConverted : "write failed";
}

struct TTwinRow : TNamedRow {
    // The older output's name: Film_comp.swf, or another spelling of it; nullptr: there is none.
    const char* existingName;
    // Gives the older output, which holds kKept, what the row is about (as root); or, where there
    // is none, the folder, through the path of the output.
    void (*prepare)(const fs::path& existing);
    // Both replacements run as nobody when this is root.
    bool asNormalUser;
    TOwnership ownership;
    // "": the run's output must look as its twin does; else the run refuses, with this system text,
    // and the older output stays as it was.
    const char* refusedWith;
};

// Replaces Film_comp.swf beside Film.swf in folder/run through the run and in folder/twin through
// a plain create, each older output made by row.prepare; compares what a user sees of them, after
// settle has run.
void ReplaceBesideItsTwin(
    const fs::path& folder, const TTwinRow& row, void (*settle)() = [] {}) {
    const fs::path run = folder / "run";
    const fs::path twin = folder / "twin";
    const std::string refusedWith = row.refusedWith;
    for (const fs::path& side : {run, twin}) {
        fs::create_directories(side);
        // Not on FAT, which keeps no mode: there anyone who may use the mount may write.
        std::error_code noModes;
        fs::permissions(side, fs::perms::all, noModes);
        if (row.existingName != nullptr) {
            WriteBytes(side / row.existingName, kKept);
        }
        row.prepare(side / (row.existingName != nullptr ? row.existingName : "Film_comp.swf"));
    }
    const fs::path input = run / "Film.swf";
    WriteBytes(input, refusedWith.empty() ? kMovie : kTruncatedMovie);
    // Readable by the writer whatever the folder's default list gives it.
    std::error_code noModes;
    fs::permissions(input,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    noModes);
    const std::string before = refusedWith.empty() ? "" : WhatAUserSees(run / row.existingName);
    const Bytes expected = OutputOfTheRun(kMovie);

    const std::string outcome = AsUser(row.asNormalUser, [&] { return OutcomeOfTheRun(Utf8(input)); });
    if (!refusedWith.empty()) {
        EXPECT_EQ(outcome, "EFCreateError: " + CreateErrorMessage(BuildOutputPath(Utf8(input), "_comp"), refusedWith));
        EXPECT_EQ(ReadBytes(run / row.existingName), kKept);
        EXPECT_EQ(WhatAUserSees(run / row.existingName), before);
        EXPECT_EQ(EntriesOf(run), (std::set<std::string>{"Film.swf", row.existingName}));
        return;
    }
    EXPECT_EQ(outcome, kConverted);
    EXPECT_EQ(AsUser(row.asNormalUser, [&] { return PlainCreate(twin / "Film_comp.swf", expected); }), kConverted);
    settle();
    // The names as spelled, and nothing else left beside them.
    const std::set<std::string> twinNames = EntriesOf(twin);
    std::set<std::string> expectedNames = twinNames;
    expectedNames.insert("Film.swf");
    EXPECT_EQ(EntriesOf(run), expectedNames);
    for (const std::string& name : twinNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(WhatAUserSees(run / name, row.ownership), WhatAUserSees(twin / name, row.ownership));
        EXPECT_EQ(ReadBytes(run / name), ReadBytes(twin / name));
    }
    EXPECT_EQ(ReadBytes(run / "Film_comp.swf"), expected);
}

void Plain(const fs::path&) {}

// ---- On the test folder's own file system and on tmpfs, which both keep ACLs and every namespace
// of extended attributes.

const TTwinRow kTwinRows[] = {
    // Access control lists: the owning group must not gain the mask's rights, nor the named
    // entries be lost.
    {"AclWithNamedUserAndGroup", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfacl -m u::rw-,g::---,o::---,u:nobody:rw-,g:daemon:r--,m::rw- " + Quoted(existing));
     },
     false, owCompared, ""},
    {"AclOfTheWritersOwnFile", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("chown nobody:nogroup " + Quoted(existing));
         Shell("setfacl -m u::rw-,g::r--,o::---,u:daemon:rw-,g:daemon:r--,m::rw- " + Quoted(existing));
     },
     true, owCompared, ""},
    // The writer cannot keep the owner and group, but the owning group's entry grants nothing that
    // another group could gain.
    {"AclNamingTheWriterWhoseOwningGroupGetsNothing", "Film_comp.swf",
     [](const fs::path& existing) { Shell("setfacl -m u::rw-,g::---,o::---,u:nobody:rw-,m::rw- " + Quoted(existing)); },
     true, owLeftOut, ""},
    // Here it would: nobody's own group would get read access that only root's group had. A plain
    // create keeps the group; the run cannot, and refuses rather than grant it.
    {"AclWhoseOwningGroupEntryWouldGoToAnotherGroup", "Film_comp.swf",
     [](const fs::path& existing) { Shell("setfacl -m u::rw-,g::r--,o::---,u:nobody:rw-,m::rw- " + Quoted(existing)); },
     true, owCompared, "Operation not permitted"},
    // The new file inherits the folder's default list, which the older output never had.
    {"NoAclInAFolderWithADefaultAcl", "Film_comp.swf",
     [](const fs::path& existing) {
         ::chmod(existing.c_str(), 0640);
         Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
     },
     false, owCompared, ""},
    // As nobody, the owner of the file.
    {"NoAclInAFolderWithADefaultAclAsTheWriter", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("chown nobody:nogroup " + Quoted(existing));
         Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
     },
     true, owCompared, ""},
    {"AclInAFolderWithAnotherDefaultAcl", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfacl -m u::rw-,g::r--,o::---,g:daemon:rw-,m::rw- " + Quoted(existing));
         Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
     },
     false, owCompared, ""},

    // No older output: the new file gets the folder's default list, as a plain create's does.
    // (Through the named temporary: reliability's system-call suite, whose shim can force it.)
    {"NewOutputInAFolderWithADefaultAcl", nullptr,
     [](const fs::path& output) {
         Shell("setfacl -d -m u::rw-,g::rwx,o::---,u:daemon:rw-,g:daemon:r-x,m::r-x " + Quoted(output.parent_path()));
     },
     false, owCompared, ""},
    {"NewOutputInAFolderWithADefaultAclAsTheWriter", nullptr,
     [](const fs::path& output) {
         Shell("setfacl -d -m u::rw-,g::rwx,o::---,u:daemon:rw-,g:daemon:r-x,m::r-x " + Quoted(output.parent_path()));
     },
     true, owCompared, ""},

    // Extended attributes, as cp --preserve=xattr keeps them.
    {"UserAttributesAsBrowsersWriteThem", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
         Shell("setfattr -n user.xdg.referrer.url -v https://example.invalid/ " + Quoted(existing));
         Shell("setfattr -n user.binary -v 0x00ff0a00 " + Quoted(existing));
     },
     false, owCompared, ""},
    {"UserAttributesOfTheWritersOwnFile", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("chown nobody:nogroup " + Quoted(existing));
         Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
     },
     true, owCompared, ""},
    {"TrustedAndSecurityAttributesAsRoot", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfattr -n trusted.swfconv -v kept " + Quoted(existing));
         Shell("setfattr -n security.swfconv -v kept " + Quoted(existing));
     },
     false, owCompared, ""},
    // Any write clears file capabilities: the new content must not get the old program's.
    {"FileCapabilities", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfattr -n security.capability -v 0x0100000200040000000000000000000000000000 " + Quoted(existing));
     },
     false, owCompared, ""},
    // Writable only through its group: nobody owns the new file but has no rights on it once it
    // has the old mode, so the attributes must be set before the mode.
    {"AttributesOfAFileWritableOnlyByItsGroup", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
         Shell("chown root:nogroup " + Quoted(existing));
         ::chmod(existing.c_str(), 0060);
     },
     true, owLeftOut, ""},
    // Writable by others, but its user attributes are not theirs to read: the run cannot copy them
    // and refuses rather than lose them, where a plain create would keep them.
    {"AttributesTheWriterMayNotRead", "Film_comp.swf",
     [](const fs::path& existing) {
         Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
         ::chmod(existing.c_str(), 0602);
     },
     true, owCompared, "Permission denied"},
    // A case-sensitive file system: another spelling is another file, for both.
    {"OutputSpelledInOtherCase", "FILM_COMP.SWF", Plain, false, owCompared, ""},
};

class TestFolderTwinTest : public ::testing::TestWithParam<TTwinRow> {};

TEST_P(TestFolderTwinTest, LooksAsAPlainCreatesOutput) {
    TTempFolder folder;
    ReplaceBesideItsTwin(folder.Path(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(OnTheTestFolder, TestFolderTwinTest, ::testing::ValuesIn(kTwinRows),
                         ::testing::PrintToStringParamName());

class TmpfsTwinTest : public ::testing::TestWithParam<TTwinRow> {};

TEST_P(TmpfsTwinTest, LooksAsAPlainCreatesOutput) {
    constexpr long kTmpfsMagic = 0x01021994;
    struct statfs shm {};
    ASSERT_EQ(::statfs("/dev/shm", &shm), 0) << std::strerror(errno);
    ASSERT_EQ(shm.f_type, kTmpfsMagic) << "/dev/shm is no tmpfs";
    TTempFolder folder("/dev/shm");
    ReplaceBesideItsTwin(folder.Path(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(OnTmpfs, TmpfsTwinTest, ::testing::ValuesIn(kTwinRows), ::testing::PrintToStringParamName());

// ---- On file systems of other systems, mounted from images through FUSE.

struct TImageRow : TTwinRow {
    TImageKind kind;
    // Changes the image before it is mounted: for what its driver cannot set.
    void (*beforeMounting)(const fs::path& image);
};

// A FAT file with the read-only attribute at run/Film_comp.swf and twin/Film_comp.swf, made with
// mtools: fusefat can set no attribute.
void ReadOnlyFatFiles(const fs::path& image) {
    const fs::path kept = image.parent_path() / "kept";
    WriteBytes(kept, kKept);
    const std::string on = "-i " + Quoted(image) + " ";
    Shell("mmd " + on + "::/run ::/twin");
    for (const char* side : {"::/run/Film_comp.swf", "::/twin/Film_comp.swf"}) {
        Shell("mcopy " + on + Quoted(kept) + " " + side);
        Shell("mattrib " + on + "+r " + side);
    }
}

const TImageRow kImageRows[] = {
    // fusefat answers fchmod and fchown with ENOSYS: a file system that keeps no mode.
    {{"Fat32OlderOutput", "Film_comp.swf", Plain, false, owCompared, ""}, ikFat32, nullptr},
    {{"Fat32ReadOnlyOlderOutput", "Film_comp.swf", Plain, false, owCompared, ""}, ikFat32, ReadOnlyFatFiles},
    {{"Fat32OutputSpelledInOtherCase", "FILM_COMP.SWF", Plain, false, owCompared, ""}, ikFat32, nullptr},
    {{"ExfatOlderOutput", "Film_comp.swf", Plain, false, owCompared, ""}, ikExfat, nullptr},
    {{"ExfatOutputSpelledInOtherCase", "FILM_COMP.SWF", Plain, false, owCompared, ""}, ikExfat, nullptr},
    // NTFS attributes (0x21: read-only and archive), an alternate stream as a user attribute, and an
    // NT security descriptor of its own (Everyone may only read), all through ntfs-3g.
    {{"NtfsReadOnlyAttributeAndStream", "Film_comp.swf",
      [](const fs::path& existing) {
          Shell("setfattr -n user.Zone.Identifier -v '[ZoneTransfer] ZoneId=3' " + Quoted(existing));
          Shell("setfattr -n system.ntfs_attrib -v 0x21000000 " + Quoted(existing));
      },
      false, owCompared, ""},
     ikNtfs,
     nullptr},
    {{"NtfsSecurityDescriptor", "Film_comp.swf",
      [](const fs::path& existing) {
          Shell(
              "setfattr -n system.ntfs_acl -v 0x01000480140000002400000000000000340000000102000000000005200000"
              "00200200000102000000000005200000002002000002001c000100000000031400a9001200010100000000000100000000 " +
              Quoted(existing));
      },
      false, owCompared, ""},
     ikNtfs,
     nullptr},
    // ntfs-3g looks names up with regard to case: another spelling is another file, for both.
    {{"NtfsOutputSpelledInOtherCase", "FILM_COMP.SWF", Plain, false, owCompared, ""}, ikNtfs, nullptr},
};

class MountedImageTwinTest : public ::testing::TestWithParam<TImageRow> {};

TEST_P(MountedImageTwinTest, LooksAsAPlainCreatesOutput) {
    const TImageRow& row = GetParam();
    const TMountedImage image(row.kind,
                              row.beforeMounting ? row.beforeMounting : std::function<void(const fs::path&)>());
    ReplaceBesideItsTwin(image.Root(), row, TMountedImage::WaitForTheCacheToExpire);
}

INSTANTIATE_TEST_SUITE_P(OnImages, MountedImageTwinTest, ::testing::ValuesIn(kImageRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
