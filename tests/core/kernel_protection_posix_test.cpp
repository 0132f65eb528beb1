// Shared folders as /tmp is one, with the kernel's protections of links and files there switched
// on as Debian boots (fs.protected_symlinks, fs.protected_regular): the output must go only where a
// plain create by the same user would go. Each layout is made twice, fresh: once for the plain
// create (open with O_CREAT and O_TRUNC, one write), the oracle, and once for the conversion; the
// two must end alike (written, or refused with the same reason) and leave every file, link and
// folder of the layout alike. As root and as a normal user. The protections are the machine's:
// these tests set them for each row and put back what they found, and run alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "child_process.h"
#include "failures.h"
#include "files.h"
#include "named_row.h"
#include "output_path.h"
#include "plain_create_table.h"
#include "plain_create.h"
#include "privileges.h"
#include "scripted_desktop.h"
#include "temp_folder.h"
#include "what_a_user_sees.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;

using test::PrintTo;

// The other user of the shared folders, who lays the traps: daemon.
constexpr uid_t kOther = 1;
constexpr gid_t kOtherGroup = 1;
constexpr gid_t kNobodyGroup = kNobodyId;

// One of the kernel's settings under /proc/sys, set for the life of the object and put back as it
// was found, however the test ends.
class TKernelSetting {
public:
    TKernelSetting(const char* name, int value) : path_(std::string("/proc/sys/fs/") + name) {
        std::ifstream(path_) >> found_;
        if (found_ < 0) {
            throw std::runtime_error("cannot read " + path_);
        }
        Write(value);
    }
    ~TKernelSetting() {
        try {
            Write(found_);
        } catch (const std::runtime_error&) {
            ADD_FAILURE() << "cannot put " << path_ << " back to " << found_;
        }
    }
    TKernelSetting(const TKernelSetting&) = delete;
    TKernelSetting& operator=(const TKernelSetting&) = delete;

private:
    void Write(int value) const {
        std::ofstream setting(path_);
        setting << value << '\n';
        setting.close();
        int now = -1;
        std::ifstream(path_) >> now;
        if (!setting || now != value) {
            throw std::runtime_error("cannot set " + path_ + " to " + std::to_string(value) +
                                     " (root in the machine's own namespace needed)");
        }
    }

    std::string path_;
    int found_ = -1;
};

// Who converts: root, or nobody, a user without rights beyond his own.
struct TWriter {
    const char* name;
    bool asNormalUser;
    uid_t uid;
    gid_t gid;
};

const TWriter kWriters[] = {
    {.name = "AsRoot", .asNormalUser = false, .uid = 0, .gid = 0},
    {.name = "AsNobody", .asNormalUser = true, .uid = kNobodyId, .gid = kNobodyGroup},
};

// The folders of a layout, under its root:
//   shared/  sticky and writable by all, root's: /tmp
//   owned/   the same, but the other user's
//   plain/   writable by all, not sticky
//   group/   sticky and writable by the writer's group, root's
//   own/     the writer's, holding his file notes
//   theirs/  the other user's, holding his file loot, which all may write
// The input movie.swf lies in the row's folder, its output is movie_comp.swf there.
struct TLayout {
    fs::path root;
    const TWriter& writer;

    void Link(const char* target, const char* at, uid_t owner) const {
        fs::create_symlink(target, root / at);
        EXPECT_EQ(::lchown((root / at).c_str(), owner, owner == kOther ? kOtherGroup : writer.gid), 0);
    }
    // Written before it is given away: protected_regular keeps even root from opening another
    // user's file in a sticky folder with O_CREAT.
    void File(const char* at, const Bytes& content, uid_t owner, gid_t group, mode_t mode) const {
        WriteBytes(root / at, content);
        EXPECT_EQ(::chown((root / at).c_str(), owner, group), 0);
        EXPECT_EQ(::chmod((root / at).c_str(), mode), 0);
    }
};

struct TLayoutRow {
    const char* name;
    // The folder holding the input and the output.
    const char* folder;
    // Lays out what is at the output's name.
    void (*prepare)(const TLayout& layout);
    int protectedSymlinks = 1;
    int protectedRegular = 2;
};

void MakeFolders(const TLayout& layout) {
    const auto folder = [&layout](const char* name, uid_t owner, gid_t group, mode_t mode) {
        fs::create_directory(layout.root / name);
        EXPECT_EQ(::chown((layout.root / name).c_str(), owner, group), 0);
        EXPECT_EQ(::chmod((layout.root / name).c_str(), mode), 0);
    };
    EXPECT_EQ(::chmod(layout.root.c_str(), 0755), 0);
    folder("shared", 0, 0, 01777);
    folder("owned", kOther, kOtherGroup, 01777);
    folder("plain", 0, 0, 0777);
    folder("group", 0, layout.writer.gid == 0 ? kNobodyGroup : layout.writer.gid, 01775);
    folder("own", layout.writer.uid, layout.writer.gid, 0755);
    folder("theirs", kOther, kOtherGroup, 0755);
    layout.File("own/notes", ToBytes("the writer's notes"), layout.writer.uid, layout.writer.gid, 0644);
    layout.File("theirs/loot", ToBytes("the other user's file"), kOther, kOtherGroup, 0666);
}

const TLayoutRow kLayoutRows[] = {
    // Links of the other user in a sticky folder that all may write: not followed.
    {.name = "OthersLinkToTheWritersFile",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.Link("../own/notes", "shared/movie_comp.swf", kOther); }},
    {.name = "OthersLinkToAMissingNameInTheWritersFolder",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.Link("../own/new.swf", "shared/movie_comp.swf", kOther); }},
    {.name = "OthersLinkToHisOwnWritableFile",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.Link("../theirs/loot", "shared/movie_comp.swf", kOther); }},
    {.name = "OthersChainOfTwoLinks",
     .folder = "shared",
     .prepare =
         [](const TLayout& l) {
             l.Link("hop", "shared/movie_comp.swf", kOther);
             l.Link("../own/notes", "shared/hop", kOther);
         }},
    {.name = "WritersLinkToALinkOfTheOther",
     .folder = "shared",
     .prepare =
         [](const TLayout& l) {
             l.Link("hop", "shared/movie_comp.swf", l.writer.uid);
             l.Link("../own/notes", "shared/hop", kOther);
         }},
    {.name = "ChainThroughTheOthersFolder",
     .folder = "shared",
     .prepare =
         [](const TLayout& l) {
             l.Link("../owned/hop", "shared/movie_comp.swf", kOther);
             l.Link("../own/notes", "owned/hop", kOther);
         }},
    // Links the kernel follows there.
    {.name = "WritersOwnLink",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.Link("../own/notes", "shared/movie_comp.swf", l.writer.uid); }},
    {.name = "LinkOfTheFoldersOwner",
     .folder = "owned",
     .prepare = [](const TLayout& l) { l.Link("../own/notes", "owned/movie_comp.swf", kOther); }},
    {.name = "OthersLinkInAFolderWithoutTheStickyBit",
     .folder = "plain",
     .prepare = [](const TLayout& l) { l.Link("../own/notes", "plain/movie_comp.swf", kOther); }},
    {.name = "OthersLinkWithTheProtectionOff",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.Link("../own/notes", "shared/movie_comp.swf", kOther); },
     .protectedSymlinks = 0},
    // Files of the other user at the output's name.
    {.name = "OthersFileInAStickyFolderAllMayWriteAtLevel1",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.File("shared/movie_comp.swf", ToBytes("his"), kOther, kOtherGroup, 0666); },
     .protectedRegular = 1},
    {.name = "OthersFileInAStickyFolderAllMayWriteAtLevel2",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.File("shared/movie_comp.swf", ToBytes("his"), kOther, kOtherGroup, 0666); },
     .protectedRegular = 2},
    {.name = "OthersFileInAStickyFolderAllMayWriteWithTheProtectionOff",
     .folder = "shared",
     .prepare = [](const TLayout& l) { l.File("shared/movie_comp.swf", ToBytes("his"), kOther, kOtherGroup, 0666); },
     .protectedRegular = 0},
    {.name = "OthersFileInAStickyGroupFolderAtLevel1",
     .folder = "group",
     .prepare = [](const TLayout& l) { l.File("group/movie_comp.swf", ToBytes("his"), kOther, kOtherGroup, 0666); },
     .protectedRegular = 1},
    {.name = "OthersFileInAStickyGroupFolderAtLevel2",
     .folder = "group",
     .prepare = [](const TLayout& l) { l.File("group/movie_comp.swf", ToBytes("his"), kOther, kOtherGroup, 0666); },
     .protectedRegular = 2},
    {.name = "WritersOwnOlderOutput",
     .folder = "shared",
     .prepare =
         [](const TLayout& l) { l.File("shared/movie_comp.swf", ToBytes("older"), l.writer.uid, l.writer.gid, 0640); }},
};

// Everything under folder a user can see: each entry's kind, owner, link text or content and
// metadata, by its path relative to root; the input left out. Nothing is followed: the kernel
// refuses root too the links these layouts are about.
void Snapshot(const fs::path& root, const fs::path& folder, const std::string& input,
              std::map<std::string, std::string>& seen) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string relative = entry.path().lexically_relative(root).string();
        if (relative == input) {
            continue;
        }
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0) << relative;
        std::ostringstream text;
        text << "owner " << status.st_uid << ":" << status.st_gid << "\n";
        if (S_ISLNK(status.st_mode)) {
            text << "link to " << fs::read_symlink(entry.path()).string() << "\n";
        } else if (S_ISDIR(status.st_mode)) {
            text << "folder mode " << std::oct << (status.st_mode & 07777) << "\n";
            Snapshot(root, entry.path(), input, seen);
        } else {
            const Bytes content = ReadBytes(entry.path());
            text << "content " << std::string(content.begin(), content.end()) << "\n" << WhatAUserSees(entry.path());
        }
        seen[relative] = text.str();
    }
}

std::string SnapshotOf(const fs::path& root, const std::string& input) {
    std::map<std::string, std::string> seen;
    Snapshot(root, root, input, seen);
    std::string text;
    for (const auto& [path, what] : seen) {
        text += "== " + path + "\n" + what;
    }
    return text;
}

using TCase = std::tuple<TLayoutRow, TWriter>;

class KernelProtectionTest : public ::testing::TestWithParam<TCase> {};

TEST_P(KernelProtectionTest, TheOutputGoesWhereAPlainCreateGoes) {
    const auto& [row, writer] = GetParam();
    ASSERT_EQ(::geteuid(), 0u) << "laying out other users' files and setting the kernel's protections needs root";
    const TKernelSetting symlinks("protected_symlinks", row.protectedSymlinks);
    const TKernelSetting regular("protected_regular", row.protectedRegular);
    const Bytes converted = OutputOfTheRun(kMovie);
    const std::string input = std::string(row.folder) + "/movie.swf";
    const std::string output = std::string(row.folder) + "/movie_comp.swf";
    const TChildLimits limits{.withoutPrivileges = writer.asNormalUser, .secondsAllowed = 20};

    TTempFolder oracleFolder;
    const TLayout oracle{oracleFolder.Path(), writer};
    MakeFolders(oracle);
    row.prepare(oracle);
    const std::string planned = SnapshotOf(oracle.root, input);
    const std::string created = TextFromChild([&] { return PlainCreate(oracle.root / output, converted); }, limits);

    TTempFolder runFolder;
    const TLayout run{runFolder.Path(), writer};
    MakeFolders(run);
    row.prepare(run);
    run.File(input.c_str(), kMovie, writer.uid, writer.gid, 0644);
    ASSERT_EQ(SnapshotOf(run.root, input), planned) << "the two layouts differ before the runs";
    const std::string inputPath = Utf8(run.root / input);
    const std::string outcome = TextFromChild([&] { return OutcomeOfTheRun(inputPath); }, limits);

    if (created == kConverted) {
        EXPECT_EQ(outcome, kConverted);
    } else {
        EXPECT_EQ(outcome, "EFCreateError: " + CreateErrorMessage(Utf8(run.root / output), created));
    }
    EXPECT_EQ(SnapshotOf(run.root, input), SnapshotOf(oracle.root, input));
    EXPECT_EQ(ReadBytes(run.root / input), kMovie);
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(SharedFolders, KernelProtectionTest,
                         ::testing::Combine(::testing::ValuesIn(kLayoutRows), ::testing::ValuesIn(kWriters)), CaseName);

}  // namespace
}  // namespace swfconv::test
