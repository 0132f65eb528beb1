#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "conversion_run.h"
#include "failures.h"
#include "file_stream.h"
#include "test_support.h"

namespace swfconv {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::TScriptedInterface;
using testing::TTempFolder;
using testing::Utf8;
using testing::WriteBytes;

TEST(PosixFilesTest, AFileLockedByAnotherProcessIsRefused) {
    TTempFolder folder;
    WriteBytes(folder / "busy.swf", testing::ToBytes("FWS\x0a\x08\0\0\0"));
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
    TScriptedInterface ui(Utf8(folder / "busy.swf"));
    EXPECT_THROW(RunConversion(ui), EFOpenError);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(folder.Entries(), std::set<std::string>{"busy.swf"});
}

TEST(PosixFilesTest, TheOutputGetsThePermissionsAPlainCreateWouldGive) {
    TTempFolder folder;
    WriteBytes(folder / "intro.swf", testing::ToBytes("FWS\x0a\x08\0\0\0"));
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        // A new file each time: one that exists keeps its own permissions.
        std::filesystem::remove(folder / "intro_comp.swf");
        const mode_t previous = ::umask(mask);
        TScriptedInterface ui(Utf8(folder / "intro.swf"));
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
    const Bytes movie = testing::Concat(testing::ToBytes("FWS\x0a\0\0\0\0"), Bytes(200000, 0x41));
    WriteBytes(folder / "big.swf", movie);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TScriptedInterface ui(Utf8(folder / "big.swf"));
        try {
            RunConversion(ui);
        } catch (const EWriteError& failure) {
            std::_Exit(failure.Message() == "Stream-Schreibfehler" ? 0 : 3);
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

}  // namespace
}  // namespace swfconv
