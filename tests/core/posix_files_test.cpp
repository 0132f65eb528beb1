#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <csignal>
#include <cstring>

#include "conversion_run.h"
#include "failures.h"
#include "file_stream.h"
#include "files.h"
#include "named_row.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "temp_folder.h"

namespace swfconv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::kConverted;
using test::OutputOfTheRun;
using test::ReadBytes;
using test::TScriptedDesktop;
using test::TTempFolder;
using test::Utf8;
using test::WriteBytes;

TEST(PosixFilesTest, AFileLockedByAnotherProcessIsRefused) {
    TTempFolder folder;
    WriteBytes(folder / "busy.swf", test::ToBytes("FWS\x0a\x08\0\0\0"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(Utf8(folder / "busy.swf").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        char go = 1;
        (void)!::write(ready[1], &go, 1);
        ::pause();
        std::_Exit(0);
    }
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    TScriptedDesktop ui(Utf8(folder / "busy.swf"));
    EXPECT_THROW(RunConversion(ui), EFOpenError);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"busy.swf"});
}

TEST(PosixFilesTest, TheOutputGetsThePermissionsAPlainCreateWouldGive) {
    TTempFolder folder;
    WriteBytes(folder / "intro.swf", test::ToBytes("FWS\x0a\x08\0\0\0"));
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // A new file each time: one that exists keeps its own permissions.
        std::filesystem::remove(folder / "intro_comp.swf");
        const mode_t previous = ::umask(mask);
        TScriptedDesktop ui(Utf8(folder / "intro.swf"));
        RunConversion(ui);
        ::umask(previous);
        struct stat status {};
        ASSERT_EQ(::stat(Utf8(folder / "intro_comp.swf").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

// A full disk, as a file size limit: the write falls short and the run must not report success.
TEST(PosixFilesTest, AShortWriteIsAWriteErrorAndLeavesNothing) {
    TTempFolder folder;
    const Bytes movie = test::Concat(test::ToBytes("FWS\x0a\0\0\0\0"), Bytes(200000, 0x41));
    WriteBytes(folder / "big.swf", movie);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TScriptedDesktop ui(Utf8(folder / "big.swf"));
        try {
            RunConversion(ui);
        } catch (const EWriteError& failure) {
            std::_Exit(failure.Message() == "Stream-Schreibfehler. File too large" ? 0 : 3);
        } catch (...) {
            std::_Exit(2);
        }
        std::_Exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"big.swf"});
    EXPECT_EQ(ReadBytes(folder / "big.swf"), movie);
}

// ---- The output and the input on a real file system: the temporary, the fsync and the rename must
// not change what a plain create of the output, or a plain open of the input, would do.

constexpr uid_t kNobody = test::kNobodyId;

// OutcomeOfTheRun in a child process (as nobody, when asNormalUser and this is root), which gives
// up after 20 s so that a hang fails its row rather than the suite.
std::string OutcomeOfRunInChild(const std::string& input, bool asNormalUser) {
    int report[2];
    if (::pipe(report) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::alarm(20);
        if (asNormalUser) {
            try {
                test::DropPrivileges();
            } catch (const std::runtime_error&) {
                std::_Exit(125);
            }
        }
        const std::string text = test::OutcomeOfTheRun(input);
        (void)!::write(report[1], text.data(), text.size());
        std::_Exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child ended with status " + std::to_string(status);
    }
    return text;
}

// 8 header bytes and a little body: a movie that converts.
const Bytes kMovie = test::ToBytes("FWS\x0a\x18\0\0\0plain body of a movie");
// Five bytes of a plain movie: were its body read before the output was refused, the run would
// fail with EReadError instead.
const Bytes kTruncatedMovie = test::ToBytes("FWS\x0a\x18");
const Bytes kKept = test::ToBytes("kept");

void MakeFifo(const fs::path& path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << std::strerror(errno);
}

void MakeSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ::close(fd);
}

struct TFileRow : test::TNamedRow {
    // Fills the folder; gives the path to convert.
    std::string (*prepare)(const fs::path& folder);
    bool asNormalUser;
    // "": converts; else the kind that refuses, EFCreateError naming the output or EFOpenError
    // naming the input, with this system text.
    const char* refusedAs;
    const char* systemText;
    // What else must hold afterwards.
    void (*check)(const fs::path& folder);
};

class PlainCreateTest : public ::testing::TestWithParam<TFileRow> {};

TEST_P(PlainCreateTest, RefusesAndAcceptsWhatAPlainCreateWould) {
    const TFileRow& row = GetParam();
    TTempFolder folder;
    fs::permissions(folder.Path(), fs::perms::all);
    const std::string input = row.prepare(folder.Path());
    const std::string outcome = OutcomeOfRunInChild(input, row.asNormalUser);
    const std::string refusedAs = row.refusedAs;
    if (refusedAs.empty()) {
        EXPECT_EQ(outcome, kConverted);
    } else if (refusedAs == "EFCreateError") {
        EXPECT_EQ(outcome, refusedAs + ": " + CreateErrorMessage(BuildOutputPath(input, "_comp"), row.systemText));
    } else {
        EXPECT_EQ(outcome, refusedAs + ": " + OpenErrorMessage(input, row.systemText));
    }
    row.check(folder.Path());
}

std::string WithInput(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    WriteBytes(folder / name, bytes);
    ::chmod((folder / name).c_str(), 0644);
    return Utf8(folder / name);
}

// The kept file still at out_comp.swf, as it was, and nothing else new.
void KeptAsItWas(const fs::path& folder) {
    EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), kKept);
    EXPECT_EQ(test::EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf"}));
}

void OnlyTheInput(const fs::path& folder) {
    EXPECT_EQ(test::EntriesOf(folder), std::set<std::string>{"out.swf"});
}

mode_t ModeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

const TFileRow kFileRows[] = {
    // Names: the temporary's name must never be what makes a legal name fail.
    {"OutputNameOf255Bytes",
     [](const fs::path& folder) { return WithInput(folder, std::string(246, 'n') + ".swf", kMovie); }, false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(ReadBytes(folder / (std::string(246, 'n') + "_comp.swf")), OutputOfTheRun(kMovie));
         EXPECT_EQ(test::EntriesOf(folder).size(), 2u);
     }},
    {"OutputNameOf229Bytes",
     [](const fs::path& folder) { return WithInput(folder, std::string(220, 'n') + ".swf", kMovie); }, false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(ReadBytes(folder / (std::string(220, 'n') + "_comp.swf")), OutputOfTheRun(kMovie));
     }},
    {"OutputNameOf256BytesIsTooLong",
     [](const fs::path& folder) { return WithInput(folder, std::string(247, 'n') + ".swf", kTruncatedMovie); }, false,
     "EFCreateError", "File name too long",
     [](const fs::path& folder) { EXPECT_EQ(test::EntriesOf(folder).size(), 1u); }},

    // An existing output: written only where the user may write it, keeping its permissions.
    {"ExistingOutputWriteProtected",
     [](const fs::path& folder) {
         WriteBytes(folder / "out_comp.swf", kKept);
         ::chmod((folder / "out_comp.swf").c_str(), 0444);
         ::chown((folder / "out_comp.swf").c_str(), kNobody, kNobody);
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     true, "EFCreateError", "Permission denied", KeptAsItWas},
    {"ExistingOutputOfAnotherOwner",
     [](const fs::path& folder) {
         WriteBytes(folder / "out_comp.swf", kKept);
         ::chmod((folder / "out_comp.swf").c_str(), 0644);
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     true, "EFCreateError", "Permission denied", KeptAsItWas},
    {"ExistingOutputWritableByAllConverts",
     [](const fs::path& folder) {
         WriteBytes(folder / "out_comp.swf", kKept);
         ::chmod((folder / "out_comp.swf").c_str(), 0666);
         return WithInput(folder, "out.swf", kMovie);
     },
     true, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
         EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0666u);
     }},
    {"ExistingOutputKeepsMode0600",
     [](const fs::path& folder) {
         WriteBytes(folder / "out_comp.swf", kKept);
         ::chmod((folder / "out_comp.swf").c_str(), 0600);
         return WithInput(folder, "out.swf", kMovie);
     },
     false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
         EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0600u);
     }},
    {"ExistingOutputKeepsMode0640OwnerAndGroup",
     [](const fs::path& folder) {
         WriteBytes(folder / "out_comp.swf", kKept);
         ::chmod((folder / "out_comp.swf").c_str(), 0640);
         // Only root may give a file away; as anyone else the owner becomes the writer.
         if (::geteuid() == 0) {
             ::chown((folder / "out_comp.swf").c_str(), kNobody, kNobody);
         }
         return WithInput(folder, "out.swf", kMovie);
     },
     false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
         EXPECT_EQ(ModeOf(folder / "out_comp.swf"), 0640u);
         struct stat status {};
         ::stat((folder / "out_comp.swf").c_str(), &status);
         const uid_t owner = ::geteuid() == 0 ? kNobody : ::geteuid();
         EXPECT_EQ(status.st_uid, owner);
     }},

    // Symbolic links: written through, the link stays a link.
    {"OutputIsARelativeLinkToAFile",
     [](const fs::path& folder) {
         fs::create_directory(folder / "real");
         WriteBytes(folder / "real" / "film.swf", kKept);
         fs::create_symlink("real/film.swf", folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kMovie);
     },
     false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), "real/film.swf");
         EXPECT_EQ(ReadBytes(folder / "real" / "film.swf"), OutputOfTheRun(kMovie));
         EXPECT_EQ(test::EntriesOf(folder / "real"), std::set<std::string>{"film.swf"});
     }},
    {"OutputIsAChainOfAbsoluteLinks",
     [](const fs::path& folder) {
         WriteBytes(folder / "film.swf", kKept);
         fs::create_symlink(folder / "film.swf", folder / "second");
         fs::create_symlink(folder / "second", folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kMovie);
     },
     false, "", "",
     [](const fs::path& folder) {
         EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), folder / "second");
         EXPECT_EQ(fs::read_symlink(folder / "second"), folder / "film.swf");
         EXPECT_EQ(ReadBytes(folder / "film.swf"), OutputOfTheRun(kMovie));
     }},
    {"OutputIsADanglingLink",
     [](const fs::path& folder) {
         fs::create_symlink("new.swf", folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kMovie);
     },
     false, "", "",
     [](const fs::path& folder) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "out_comp.swf")));
         EXPECT_EQ(ReadBytes(folder / "new.swf"), OutputOfTheRun(kMovie));
         EXPECT_EQ(test::EntriesOf(folder), (std::set<std::string>{"new.swf", "out.swf", "out_comp.swf"}));
     }},
    {"OutputIsALinkLoop",
     [](const fs::path& folder) {
         fs::create_symlink("loop", folder / "out_comp.swf");
         fs::create_symlink("out_comp.swf", folder / "loop");
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     false, "EFCreateError", "Too many levels of symbolic links",
     [](const fs::path& folder) { EXPECT_EQ(test::EntriesOf(folder).size(), 3u); }},

    // Not a file under the output's name: refused before the body is read.
    {"OutputIsAFolder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     false, "EFCreateError", "Is a directory",
     [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder / "out_comp.swf")); }},
    {"OutputIsAFifo",
     [](const fs::path& folder) {
         MakeFifo(folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     false, "EFCreateError", "Invalid argument",
     [](const fs::path& folder) { EXPECT_TRUE(fs::is_fifo(folder / "out_comp.swf")); }},
    {"OutputIsASocket",
     [](const fs::path& folder) {
         MakeSocket(folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     false, "EFCreateError", "Invalid argument",
     [](const fs::path& folder) { EXPECT_TRUE(fs::is_socket(folder / "out_comp.swf")); }},
    {"OutputIsALinkToADevice",
     [](const fs::path& folder) {
         fs::create_symlink("/dev/null", folder / "out_comp.swf");
         return WithInput(folder, "out.swf", kTruncatedMovie);
     },
     false, "EFCreateError", "Invalid argument",
     [](const fs::path& folder) { EXPECT_EQ(fs::read_symlink(folder / "out_comp.swf"), "/dev/null"); }},

    // Not a file to read: refused at once, never waited for.
    {"InputIsAFifo",
     [](const fs::path& folder) {
         MakeFifo(folder / "out.swf");
         return Utf8(folder / "out.swf");
     },
     false, "EFOpenError", "Invalid argument", OnlyTheInput},
    {"InputIsAFolder",
     [](const fs::path& folder) {
         fs::create_directory(folder / "out.swf");
         return Utf8(folder / "out.swf");
     },
     false, "EFOpenError", "Is a directory", OnlyTheInput},
    {"InputIsASocket",
     [](const fs::path& folder) {
         MakeSocket(folder / "out.swf");
         return Utf8(folder / "out.swf");
     },
     false, "EFOpenError", "No such device or address", OnlyTheInput},
    {"InputIsADevice", [](const fs::path&) { return std::string("/dev/zero"); }, false, "EFOpenError",
     "Invalid argument", [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder)); }},
};

INSTANTIATE_TEST_SUITE_P(OnDisk, PlainCreateTest, ::testing::ValuesIn(kFileRows), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv
