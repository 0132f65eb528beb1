// A file that already has the output's name, replaced by the run and, as its twin, by the facility
// the run stands in for: a plain create (open with O_TRUNC, one write). Everything a user can read
// of the two must agree: mode, owner and group, further names, inode flags, getfacl, every
// extended attribute, the name's spelling; and where the run must write the file in place, its
// inode number, which the plain create keeps. On the test folder's own file system, on tmpfs, and
// on FAT32, exFAT and NTFS images mounted through their FUSE drivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "failures.h"
#include "files.h"
#include "mounted_image.h"
#include "child_process.h"
#include "named_row.h"
#include "output_path.h"
#include "plain_create.h"
#include "plain_create_table.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "temp_folder.h"
#include "twin_check.h"
#include "what_a_user_sees.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;

using test::PrintTo;

// Runs command; the test fails with its output unless it succeeds.
void Shell(const std::string& command) {
    std::string output;
    EXPECT_EQ(RunCommand(command, output), 0) << command << ": " << output;
}

// What body gives, run in a child that gave up root when asNormalUser (and this is root), else
// here. body must not use GoogleTest's checks: a child's failures would be lost.
std::string AsUser(bool asNormalUser, const std::function<std::string()>& body) {
    return asNormalUser ? TextFromChild(body, {.withoutPrivileges = true}) : body();
}

void Plain(const fs::path&) {}

struct TTwinRow {
    const char* name;
    // The older output's name: Film_comp.swf, or another spelling of it; nullptr: there is none.
    const char* existingName;
    // Gives the older output, which holds kKept, what the row is about (as root); or, where there
    // is none, the folder, through the path of the output.
    void (*prepare)(const fs::path& existing) = Plain;
    // Both replacements run as nobody when this is root.
    bool asNormalUser = false;
    // The run must write the older output in place, which keeps its inode, as the twin's does: a
    // rename could not keep all that a user sees of it. Else it is replaced by a new file.
    bool staysItself = false;
    // 0: the run's output must look as its twin does; else the run refuses, naming this error's
    // text, and the older output stays as it was.
    int refusedWith = 0;
};

// Replaces Film_comp.swf beside Film.swf in folder/run through the run and in folder/twin through
// a plain create, each older output made by row.prepare; compares what a user sees of them, after
// settle has run.
void ReplaceBesideItsTwin(
    const fs::path& folder, const TTwinRow& row, void (*settle)() = [] {}) {
    const fs::path run = folder / "run";
    const fs::path twin = folder / "twin";
    const bool refused = row.refusedWith != 0;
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
    WriteBytes(input, refused ? kTruncatedMovie : kMovie);
    // Readable by the writer whatever the folder's default list gives it.
    std::error_code noModes;
    fs::permissions(input,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    noModes);
    const std::string before = refused ? WhatAUserSees(run / row.existingName) : "";
    const char* existing = row.existingName != nullptr ? row.existingName : "Film_comp.swf";
    const unsigned long runInode = InodeOf(run / existing);
    const unsigned long twinInode = InodeOf(twin / existing);
    const Bytes expected = OutputOfTheRun(kMovie);

    const std::string outcome = AsUser(row.asNormalUser, [&] { return OutcomeOfTheRun(Utf8(input)); });
    if (refused) {
        EXPECT_EQ(outcome, ExpectedOutcome(reOutputRefused, Utf8(input), std::strerror(row.refusedWith)));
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
        EXPECT_EQ(DifferenceFromTwin(run / name, twin / name), "");
    }
    EXPECT_EQ(ReadBytes(run / "Film_comp.swf"), expected);
    // Where the plain create wrote into the older output (not into a new file of another spelling),
    // the run must have kept it or replaced it as the row says.
    if (row.existingName != nullptr && InodeOf(twin / "Film_comp.swf") == twinInode) {
        EXPECT_EQ(InodeOf(run / "Film_comp.swf") == runInode, row.staysItself)
            << (row.staysItself ? "replaced by a new file" : "written in place");
    }
}

// ---- On the test folder's own file system and on tmpfs, which both keep ACLs and every namespace
// of extended attributes.

const TTwinRow kTwinRows[] = {
    // Access control lists: the owning group must not gain the mask's rights, nor the named
    // entries be lost.
    {.name = "AclWithNamedUserAndGroup",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfacl -m u::rw-,g::---,o::---,u:nobody:rw-,g:daemon:r--,m::rw- " + Quoted(existing));
         }},
    {.name = "AclOfTheWritersOwnFile",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("chown nobody:nogroup " + Quoted(existing));
             Shell("setfacl -m u::rw-,g::r--,o::---,u:daemon:rw-,g:daemon:r--,m::rw- " + Quoted(existing));
         },
     .asNormalUser = true},
    // The writer cannot give a new file the owner and group, whose entries the list names: the
    // file stays itself.
    {.name = "AclNamingTheWriterWhoseOwningGroupGetsNothing",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfacl -m u::rw-,g::---,o::---,u:nobody:rw-,m::rw- " + Quoted(existing));
         },
     .asNormalUser = true,
     .staysItself = true},
    {.name = "AclWhoseOwningGroupEntryWouldGoToAnotherGroup",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfacl -m u::rw-,g::r--,o::---,u:nobody:rw-,m::rw- " + Quoted(existing));
         },
     .asNormalUser = true,
     .staysItself = true},
    // The new file inherits the folder's default list, which the older output never had.
    {.name = "NoAclInAFolderWithADefaultAcl",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             ::chmod(existing.c_str(), 0640);
             Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
         }},
    // As nobody, the owner of the file.
    {.name = "NoAclInAFolderWithADefaultAclAsTheWriter",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("chown nobody:nogroup " + Quoted(existing));
             Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
         },
     .asNormalUser = true},
    {.name = "AclInAFolderWithAnotherDefaultAcl",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfacl -m u::rw-,g::r--,o::---,g:daemon:rw-,m::rw- " + Quoted(existing));
             Shell("setfacl -d -m u::rwx,g::rwx,o::rwx,u:daemon:rwx,m::rwx " + Quoted(existing.parent_path()));
         }},
    // No older output: the new file gets the folder's default list, as a plain create's does.
    // (Through the named temporary: reliability's system-call suite, whose shim can force it.)
    {.name = "NewOutputInAFolderWithADefaultAcl",
     .existingName = nullptr,
     .prepare =
         [](const fs::path& output) {
             Shell("setfacl -d -m u::rw-,g::rwx,o::---,u:daemon:rw-,g:daemon:r-x,m::r-x " +
                   Quoted(output.parent_path()));
         }},
    {.name = "NewOutputInAFolderWithADefaultAclAsTheWriter",
     .existingName = nullptr,
     .prepare =
         [](const fs::path& output) {
             Shell("setfacl -d -m u::rw-,g::rwx,o::---,u:daemon:rw-,g:daemon:r-x,m::r-x " +
                   Quoted(output.parent_path()));
         },
     .asNormalUser = true},
    // Extended attributes, as cp --preserve=xattr keeps them.
    {.name = "UserAttributesAsBrowsersWriteThem",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
             Shell("setfattr -n user.xdg.referrer.url -v https://example.invalid/ " + Quoted(existing));
             Shell("setfattr -n user.binary -v 0x00ff0a00 " + Quoted(existing));
         }},
    {.name = "UserAttributesOfTheWritersOwnFile",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("chown nobody:nogroup " + Quoted(existing));
             Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
         },
     .asNormalUser = true},
    {.name = "TrustedAndSecurityAttributesAsRoot",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfattr -n trusted.swfconv -v kept " + Quoted(existing));
             Shell("setfattr -n security.swfconv -v kept " + Quoted(existing));
         }},
    // Any write clears file capabilities: the new content must not get the old program's.
    {.name = "FileCapabilities",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfattr -n security.capability -v 0x0100000200040000000000000000000000000000 " + Quoted(existing));
         }},
    // Writable only through its group: nobody owns the new file but has no rights on it once it
    // has the old mode, so the attributes must be set before the mode.
    {.name = "AttributesOfAFileWritableOnlyByItsGroup",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
             Shell("chown root:nogroup " + Quoted(existing));
             ::chmod(existing.c_str(), 0060);
         },
     .asNormalUser = true,
     .staysItself = true},
    // Writable by others, but not theirs to read: the run can neither copy its user attributes to a
    // new file nor keep its old content while writing it in place, and refuses rather than lose
    // either, where a plain create would write it.
    {.name = "AttributesTheWriterMayNotRead",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("setfattr -n user.xdg.origin.url -v https://example.invalid/film.swf " + Quoted(existing));
             ::chmod(existing.c_str(), 0602);
         },
     .asNormalUser = true,
     .refusedWith = EACCES},
    // A case-sensitive file system: another spelling is another file, for both.
    {.name = "OutputSpelledInOtherCase", .existingName = "FILM_COMP.SWF"},

    // Another user's file in a folder the users of a group share: the writer may write it but not
    // give a new file its owner.
    {.name = "AnotherUsersFileInAGroupsSharedFolder",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("chown daemon:nogroup " + Quoted(existing) + " " + Quoted(existing.parent_path()));
             ::chmod(existing.c_str(), 0664);
             ::chmod(existing.parent_path().c_str(), 02775);
         },
     .asNormalUser = true,
     .staysItself = true},
    // A second name: a plain create changes the content both names show.
    {.name = "FileWithASecondHardLink",
     .existingName = "Film_comp.swf",
     .prepare = [](const fs::path& existing) { fs::create_hard_link(existing, existing.parent_path() / "Other.swf"); },
     .staysItself = true},
    {.name = "FileWithASecondHardLinkAsTheWriter",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             fs::create_hard_link(existing, existing.parent_path() / "Other.swf");
             Shell("chown nobody:nogroup " + Quoted(existing));
         },
     .asNormalUser = true,
     .staysItself = true},
    // chattr's nodump and noatime, which the owner (or root) may give the new file as well.
    {.name = "FileWithInodeFlags",
     .existingName = "Film_comp.swf",
     .prepare = [](const fs::path& existing) { Shell("chattr +dA " + Quoted(existing)); }},
    {.name = "FileWithInodeFlagsAsTheWriter",
     .existingName = "Film_comp.swf",
     .prepare =
         [](const fs::path& existing) {
             Shell("chown nobody:nogroup " + Quoted(existing));
             Shell("chattr +dA " + Quoted(existing));
         },
     .asNormalUser = true},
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

// A TTwinRow on an image of kind.
struct TImageRow {
    TImageKind kind;
    TTwinRow replacement;
    // Changes the image before it is mounted: for what its driver cannot set.
    void (*beforeMounting)(const fs::path& image) = nullptr;
};

// Named by its replacement's row.
void PrintTo(const TImageRow& row, std::ostream* out) {
    *out << row.replacement.name;
}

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
    {.kind = ikFat32, .replacement = {.name = "Fat32OlderOutput", .existingName = "Film_comp.swf"}},
    {.kind = ikFat32,
     .replacement = {.name = "Fat32ReadOnlyOlderOutput", .existingName = "Film_comp.swf"},
     .beforeMounting = ReadOnlyFatFiles},
    {.kind = ikFat32, .replacement = {.name = "Fat32OutputSpelledInOtherCase", .existingName = "FILM_COMP.SWF"}},
    {.kind = ikExfat, .replacement = {.name = "ExfatOlderOutput", .existingName = "Film_comp.swf"}},
    {.kind = ikExfat, .replacement = {.name = "ExfatOutputSpelledInOtherCase", .existingName = "FILM_COMP.SWF"}},
    // NTFS attributes (0x21: read-only and archive), an alternate stream as a user attribute, and an
    // NT security descriptor of its own (Everyone may only read), all through ntfs-3g.
    {.kind = ikNtfs,
     .replacement = {.name = "NtfsReadOnlyAttributeAndStream",
                     .existingName = "Film_comp.swf",
                     .prepare =
                         [](const fs::path& existing) {
                             Shell("setfattr -n user.Zone.Identifier -v '[ZoneTransfer] ZoneId=3' " + Quoted(existing));
                             Shell("setfattr -n system.ntfs_attrib -v 0x21000000 " + Quoted(existing));
                         }}},
    {.kind = ikNtfs,
     .replacement =
         {.name = "NtfsSecurityDescriptor",
          .existingName = "Film_comp.swf",
          .prepare =
              [](const fs::path& existing) {
                  Shell(
                      "setfattr -n system.ntfs_acl -v 0x01000480140000002400000000000000340000000102000000000005200000"
                      "00200200000102000000000005200000002002000002001c000100000000031400a90012000101000000000001000000"
                      "00 " +
                      Quoted(existing));
              }}},
    // ntfs-3g looks names up with regard to case: another spelling is another file, for both.
    {.kind = ikNtfs, .replacement = {.name = "NtfsOutputSpelledInOtherCase", .existingName = "FILM_COMP.SWF"}},
};

class MountedImageTwinTest : public ::testing::TestWithParam<TImageRow> {};

TEST_P(MountedImageTwinTest, LooksAsAPlainCreatesOutput) {
    const TImageRow& row = GetParam();
    const TMountedImage image(row.kind,
                              row.beforeMounting ? row.beforeMounting : std::function<void(const fs::path&)>());
    ReplaceBesideItsTwin(image.Root(), row.replacement, TMountedImage::WaitForTheCacheToExpire);
}

INSTANTIATE_TEST_SUITE_P(OnImages, MountedImageTwinTest, ::testing::ValuesIn(kImageRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
