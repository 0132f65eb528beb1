#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "conversion_run.h"
#include "failures.h"
#include "files.h"
#include "named_row.h"
#include "plain_create_table.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "temp_folder.h"

namespace swfconv {
namespace {

namespace fs = std::filesystem;
using test::kConverted;
using test::KeptAsItWas;
using test::kKept;
using test::kMovie;
using test::kTruncatedMovie;
using test::OutputOfTheRun;
using test::PrintTo;
using test::ReadBytes;
using test::TScriptedDesktop;
using test::TTempFolder;
using test::Utf8;
using test::WithInput;
using enum test::TRunEnd;
using test::WriteBytes;

TEST(PosixFilesTest, TheOutputGetsThePermissionsAPlainCreateWouldGive) {
    TTempFolder folder;
    // A header of eight bytes and no body: signature FWS, version 10 and the length 8 in
    // little-endian order. The run compresses it, hence the name intro_comp.swf below.
    WriteBytes(folder / "intro.swf", test::ToBytes("FWS\x0a\x08\0\0\0"));
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // A new file each time: one that exists keeps its own permissions.
        std::filesystem::remove(folder / "intro_comp.swf");
        // The umask belongs to the whole process, so it is changed only around the run and put
        // back before any assertion can leave the test.
        const mode_t previous = ::umask(mask);
        TScriptedDesktop ui(Utf8(folder / "intro.swf"));
        RunConversion(ui);
        ::umask(previous);
        struct stat status {};
        // Ends the test on failure, since the mode in an unfilled status would mean nothing.
        ASSERT_EQ(::stat(Utf8(folder / "intro_comp.swf").c_str(), &status), 0);
        // A plain create asks for 0666 and the umask takes bits away: 022 leaves 0644, 077 leaves
        // 0600 and 002 leaves 0664. The mask 0777 removes the file type from st_mode.
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

// A plain create there would truncate the movie being converted; the run refuses instead, and the
// input stays as it was whichever name leads to it.
TEST(PosixFilesTest, AnOutputNameThatLeadsToTheInputIsRefused) {
    // Both links have a name that differs from the input's, so comparing the paths as text would
    // notice neither. The hard link is the same file under a second name, the symbolic link only
    // resolves to it.
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "hard link" : "symbolic link");
        TTempFolder folder;
        const std::string input = WithInput(folder.Path(), "out.swf", kMovie);
        if (hardLink) {
            fs::create_hard_link(folder / "out.swf", folder / "out_comp.swf");
        } else {
            // A relative target is looked up from the link's own folder, so this means the input
            // beside it, not a file in the working directory.
            fs::create_symlink("out.swf", folder / "out_comp.swf");
        }
        EXPECT_EQ(test::OutcomeOfTheRun(input),
                  "EFCreateError: " + CreateErrorMessage(Utf8(folder / "out_comp.swf"), kOutputIsTheInputText));
        EXPECT_EQ(ReadBytes(folder / "out.swf"), kMovie);
        // The two names from the preparation and nothing more: a temporary left behind would show
        // up as a third entry.
        EXPECT_EQ(folder.Entries(), (std::set<std::string>{"out.swf", "out_comp.swf"}));
    }
}

// ---- The output and the input on a real file system: the temporary, the fsync and the rename must
// not change what a plain create of the output, or a plain open of the input, would do.

constexpr uid_t kNobody = test::kNobodyId;

// ASSERT_EQ needs a function returning void and ends only this helper. After a failure the calling
// row still goes on, with the failure recorded.
void MakeFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << std::strerror(errno);
}

// bind creates the socket's entry in the file system, and closing the descriptor does not remove
// it, so the run finds a socket nobody listens on.
void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit into sun_path, or the socket would be bound under a shortened name.
    // Copying one byte less than the size keeps the terminating zero from the initialisation.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

// A row prepares the test's folder itself.
using TFileRow = test::TPlainCreateRow<const fs::path>;

class PlainCreateTest : public ::testing::TestWithParam<TFileRow> {};

TEST_P(PlainCreateTest, RefusesAndAcceptsWhatAPlainCreateWould) {
    const TFileRow& row = GetParam();
    TTempFolder folder;
    fs::permissions(folder.Path(), fs::perms::all);
    const std::string input = row.prepare(folder.Path());
    // In a child that gives up after 20 s, so that a hang fails its row rather than the suite.
    const std::string outcome = test::TextFromChild([&input] { return test::OutcomeOfTheRun(input); },
                                                    {.withoutPrivileges = row.asNormalUser, .secondsAllowed = 20});
    EXPECT_EQ(outcome, test::ExpectedOutcome(
                           row.end, input, row.ownReason != nullptr ? row.ownReason : std::strerror(row.systemError)));
    row.check(folder.Path());
}

// For rows whose input is refused: an output or a temporary created before the refusal would make
// the set differ.
void OnlyTheInput(const fs::path& folder) {
    EXPECT_EQ(test::EntriesOf(folder), std::set<std::string>{"out.swf"});
}

// Keeps the set-id and sticky bits besides the nine permission bits, so an unexpected one fails
// the comparison as well. If stat fails, the zeroed status gives 0, which none of the rows
// expects.
mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

const TFileRow kFileRows[] = {
    // Names: the temporary's name must never be what makes a legal name fail.
    {.name = "OutputNameOf255Bytes",
     .prepare = [](const fs::path& folder) { return WithInput(folder, std::string(246, 'n') + ".swf", kMovie); },
     .check =
         [](const fs::path& folder) {
             // 246 letters and the nine bytes of "_comp.swf" make 255, the longest name usual file
             // systems take. The refused row further down has 247 letters: its input of 251 bytes
             // is still legal, and only the output's 256 are too many.
             EXPECT_EQ(ReadBytes(folder / (std::string(246, 'n') + "_comp.swf")), OutputOfTheRun(kMovie));
             // Input and output only, so no temporary was left behind.
             EXPECT_EQ(test::EntriesOf(folder).size(), 2u);
         }},
    {.name = "OutputNameOf229Bytes",
     .prepare = [](const fs::path& folder) { return WithInput(folder, std::string(220, 'n') + ".swf", kMovie); },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / (std::string(220, 'n') + "_comp.swf")), OutputOfTheRun(kMovie));
         }},
    {.name = "OutputNameOf256BytesIsTooLong",
     .prepare =
         [](const fs::path& folder) { return WithInput(folder, std::string(247, 'n') + ".swf", kTruncatedMovie); },
     .end = reOutputRefused,
     .systemError = ENAMETOOLONG,
     .check = [](const fs::path& folder) { EXPECT_EQ(test::EntriesOf(folder).size(), 1u); }},

    // An existing output: written only where the user may write it, keeping its permissions.
    {.name = "ExistingOutputWriteProtected",
     .prepare =
         [](const fs::path& folder) {
             WriteBytes(folder / "out_comp.swf", kKept);
             ::chmod((folder / "out_comp.swf").c_str(), 0444);
             // Only root may give a file away; anyone else is refused by the mode alone.
             if (::geteuid() == 0) {
                 // EXPECT rather than ASSERT, because this lambda returns a value and ASSERT needs
                 // a void function.
                 EXPECT_EQ(::chown((folder / "out_comp.swf").c_str(), kNobody, kNobody), 0) << std::strerror(errno);
             }
             // The refusal must come before the body is read. With a truncated movie, a run that
             // read the body first would end with an error about the input instead of the expected
             // one.
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .asNormalUser = true,
     .end = reOutputRefused,
     .systemError = EACCES,
     .check = KeptAsItWas},
    {.name = "ExistingOutputOfAnotherOwner",
     .prepare =
         [](const fs::path& folder) {
             // Unlike in the row before, the file is not given away: it stays with the user who
             // prepared it, and 0644 lets others only read.
             WriteBytes(folder / "out_comp.swf", kKept);
             ::chmod((folder / "out_comp.swf").c_str(), 0644);
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .asNormalUser = true,
     .end = reOutputRefused,
     .systemError = EACCES,
     .check = KeptAsItWas},
    {.name = "ExistingOutputWritableByAllConverts",
     .prepare =
         [](const fs::path& folder) {
             WriteBytes(folder / "out_comp.swf", kKept);
             ::chmod((folder / "out_comp.swf").c_str(), 0666);
             return WithInput(folder, "out.swf", kMovie);
         },
     .asNormalUser = true,
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             // A newly created file would have 0644 under a umask of 022, so 0666 shows that the
             // old permissions were carried over.
             EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0666u);
         }},
    {.name = "ExistingOutputKeepsMode0600",
     .prepare =
         [](const fs::path& folder) {
             WriteBytes(folder / "out_comp.swf", kKept);
             ::chmod((folder / "out_comp.swf").c_str(), 0600);
             return WithInput(folder, "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             // A file renamed over the old one brings its own mode along, so 0600 survives only if
             // it is applied to the new file. Losing it would open a private file to other users.
             EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0600u);
         }},
    {.name = "ExistingOutputKeepsMode0640OwnerAndGroup",
     .prepare =
         [](const fs::path& folder) {
             WriteBytes(folder / "out_comp.swf", kKept);
             ::chmod((folder / "out_comp.swf").c_str(), 0640);
             // Only root may give a file away; as anyone else the owner becomes the writer.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown((folder / "out_comp.swf").c_str(), kNobody, kNobody), 0) << std::strerror(errno);
             }
             return WithInput(folder, "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0640u);
             struct stat status {};
             ::stat((folder / "out_comp.swf").c_str(), &status);
             // As root the file was handed to kNobody, and a replacement created by root would
             // belong to root unless the owner is restored. For other users the writer is the
             // owner in any case.
             const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
             EXPECT_EQ(status.st_uid, owner);
         }},

    // Symbolic links: written through, the link stays a link.
    {.name = "OutputIsARelativeLinkToAFile",
     .prepare =
         [](const fs::path& folder) {
             fs::create_directory(folder / "real");
             WriteBytes(folder / "real" / "film.swf", kKept);
             // The target is relative to the folder holding the link, not to the working
             // directory.
             fs::create_symlink("real/film.swf", folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             // Renaming a temporary onto the link's own name would have replaced the link with a
             // regular file.
             EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), "real/film.swf");
             EXPECT_EQ(ReadBytes(folder / "real" / "film.swf"), OutputOfTheRun(kMovie));
             // Looks beside the target as well, since a temporary may have been created there.
             EXPECT_EQ(test::EntriesOf(folder / "real"), std::set<std::string>{"film.swf"});
         }},
    {.name = "OutputIsAChainOfAbsoluteLinks",
     .prepare =
         [](const fs::path& folder) {
             WriteBytes(folder / "film.swf", kKept);
             // Two steps lead to the file: out_comp.swf to second, second to film.swf. Following
             // only one would replace the link second with a file, which the check of both links
             // would reveal.
             fs::create_symlink(folder / "film.swf", folder / "second");
             fs::create_symlink(folder / "second", folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), folder / "second");
             EXPECT_EQ(fs::read_symlink(folder / "second"), folder / "film.swf");
             EXPECT_EQ(ReadBytes(folder / "film.swf"), OutputOfTheRun(kMovie));
         }},
    {.name = "OutputIsADanglingLink",
     .prepare =
         [](const fs::path& folder) {
             // The target does not exist yet. A plain create follows the link and makes the file
             // at its target, so new.swf has to appear and not a file in place of the link.
             fs::create_symlink("new.swf", folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             // symlink_status looks at the link itself; status would follow it and report the
             // regular file new.swf.
             EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "out_comp.swf")));
             EXPECT_EQ(ReadBytes(folder / "new.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(test::EntriesOf(folder), (std::set<std::string>{"new.swf", "out.swf", "out_comp.swf"}));
         }},
    {.name = "OutputIsALinkLoop",
     .prepare =
         [](const fs::path& folder) {
             // A link may be created before its target exists, which is how the two can point at
             // each other. Following them never reaches a file, so the lookup has to end with
             // ELOOP.
             fs::create_symlink("loop", folder / "out_comp.swf");
             fs::create_symlink("out_comp.swf", folder / "loop");
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = ELOOP,
     .check = [](const fs::path& folder) { EXPECT_EQ(test::EntriesOf(folder).size(), 3u); }},

    // Not a file under the output's name: refused before the body is read.
    {.name = "OutputIsAFolder",
     .prepare =
         [](const fs::path& folder) {
             fs::create_directory(folder / "out_comp.swf");
             // Something inside the folder lets the check prove that it was neither emptied nor
             // replaced.
             WriteBytes(folder / "out_comp.swf" / "inside", kKept);
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = EISDIR,
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(test::EntriesOf(folder / "out_comp.swf"), std::set<std::string>{"inside"});
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf" / "inside"), kKept);
             EXPECT_EQ(test::EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf"}));
         }},
    {.name = "OutputIsAFifo",
     .prepare =
         [](const fs::path& folder) {
             // Opening a FIFO for writing normally waits for a reader. Nobody reads here, so such
             // a run would hang until the child's time limit.
             MakeFifo(folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = EINVAL,
     .check = [](const fs::path& folder) { EXPECT_TRUE(fs::is_fifo(folder / "out_comp.swf")); }},
    {.name = "OutputIsASocket",
     .prepare =
         [](const fs::path& folder) {
             MakeSocket(folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = EINVAL,
     .check = [](const fs::path& folder) { EXPECT_TRUE(fs::is_socket(folder / "out_comp.swf")); }},
    {.name = "OutputIsALinkToADevice",
     .prepare =
         [](const fs::path& folder) {
             // The device swallows whatever is written, so a run that wrote through this link
             // would report success and store nothing.
             fs::create_symlink("/dev/null", folder / "out_comp.swf");
             return WithInput(folder, "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = EINVAL,
     .check = [](const fs::path& folder) { EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), "/dev/null"); }},

    // Not a file to read: refused at once, never waited for, with a reason that says what it is;
    // each beside a regular file of the same name, or a link to one, which converts.
    {.name = "InputIsARegularFileConverts",
     .prepare = [](const fs::path& folder) { return WithInput(folder, "out.swf", kMovie); },
     .check = [](const fs::path& folder) { EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie)); }},
    {.name = "InputIsAFifo",
     .prepare =
         [](const fs::path& folder) {
             // Opening a FIFO for reading normally waits for a writer, and none comes. The path is
             // returned directly because there is no movie to write under this name.
             MakeFifo(folder / "out.swf");
             return Utf8(folder / "out.swf");
         },
     .end = reInputRefused,
     .ownReason = kNotARegularFileText,
     .check = OnlyTheInput},
    {.name = "InputIsASocket",
     .prepare =
         [](const fs::path& folder) {
             // ENXIO is what open itself reports for a socket on Linux, whereas a socket under the
             // output's name is expected to give EINVAL.
             MakeSocket(folder / "out.swf");
             return Utf8(folder / "out.swf");
         },
     .end = reInputRefused,
     .ownReason = kNotARegularFileText,
     .check = OnlyTheInput},
    {.name = "InputIsALinkToARegularFileConverts",
     .prepare =
         [](const fs::path& folder) {
             fs::create_directory(folder / "real");
             WithInput(folder / "real", "film.swf", kMovie);
             fs::create_symlink("real/film.swf", folder / "out.swf");
             return Utf8(folder / "out.swf");
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(test::EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf", "real"}));
         }},
    {.name = "InputIsALinkToADevice",
     .prepare =
         [](const fs::path& folder) {
             fs::create_symlink("/dev/null", folder / "out.swf");
             return Utf8(folder / "out.swf");
         },
     .end = reInputRefused,
     .ownReason = kNotARegularFileText,
     .check = OnlyTheInput},
    {.name = "InputIsADevice",
     .prepare = [](const fs::path&) { return std::string("/dev/zero"); },
     .end = reInputRefused,
     .ownReason = kNotARegularFileText,
     .check = [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder)); }},
    {.name = "InputIsAFolder",
     .prepare =
         [](const fs::path& folder) {
             // On POSIX, opening a folder read-only succeeds and only reading from it fails, so a
             // successful open alone does not show that the input is a file.
             fs::create_directory(folder / "out.swf");
             return Utf8(folder / "out.swf");
         },
     .end = reInputRefused,
     .systemError = EISDIR,
     .check = OnlyTheInput},
};

// The test body makes a new folder for each row, so the rows do not depend on their order.
INSTANTIATE_TEST_SUITE_P(OnDisk, PlainCreateTest, ::testing::ValuesIn(kFileRows), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
