// The whole run over the real Win32 file layer, its desktop a script: an output that a plain create
// (CREATE_ALWAYS with normal attributes and no sharing) would refuse is refused before the body is
// read, and one it would accept converts; on the names, long paths, attributes, links and failing
// reads that Wine can make. The plain create (plain_create.h) is the oracle where a file is replaced.
#include <gtest/gtest.h>

#include "swfconv_driver.h"

#include <initializer_list>
#include <set>
#include <string>

#include "conversion_run.h"
#include "failures.h"
#include "files.h"
#include "named_row.h"
#include "plain_create.h"
#include "plain_create_table.h"
#include "scripted_desktop.h"
#include "temp_folder.h"
#include "twin_check.h"

namespace swfconv::test {
namespace {

namespace fs = std::filesystem;

using test::PrintTo;

void SetAttributes(const fs::path& path, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesW(path.wstring().c_str(), attributes)) << Utf8(path);
}

bool HasAttribute(const fs::path& path, DWORD attribute) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

// The test's folder, and what a row leaves beside it for the end of the test.
struct TRowScene {
    explicit TRowScene(const TTempFolder& testFolder) : folder(testFolder) {}

    const TTempFolder& folder;
    // A file held open as another program would.
    TKernelHandle holder;
    // Whether the folder holds links, which only the host can remove.
    bool linksMade = false;
    // A folder too deep for the runtime's own removal.
    fs::path deepFolder;
};

// An existing out_comp.swf holding kKept with Attributes, and the five-byte input out.swf.
template <DWORD Attributes>
std::string ExistingOutputWith(TRowScene& scene) {
    const TTempFolder& folder = scene.folder;
    WriteBytes(folder / "out_comp.swf", kKept);
    SetAttributes(folder / "out_comp.swf", Attributes);
    return WithInput(folder.Path(), "out.swf", kTruncatedMovie);
}

// The kept file as it was, its Attributes too.
template <DWORD Attributes>
void KeptWith(const fs::path& folder) {
    KeptAsItWas(folder);
    EXPECT_TRUE(HasAttribute(folder / "out_comp.swf", Attributes));
}

// The movie n…n.swf with Stem n's; its output's name is 9 characters longer.
template <std::size_t Stem>
std::string InputWithStemOf(TRowScene& scene) {
    const TTempFolder& folder = scene.folder;
    return WithInput(folder.Path(), std::string(Stem, 'n') + ".swf", kMovie);
}

// Its output written, and nothing else new.
template <std::size_t Stem>
void ConvertedWithStemOf(const fs::path& folder) {
    EXPECT_EQ(ReadBytes(folder / (std::string(Stem, 'n') + "_comp.swf")), OutputOfTheRun(kMovie));
    EXPECT_EQ(EntriesOf(folder).size(), 2u);
}

// ---- paths beyond MAX_PATH, prepared and read back in the \\?\ form, which no limit applies to

std::wstring Unlimited(const fs::path& path) {
    return L"\\\\?\\" + path.wstring();
}

// The names in a folder, listed in the long form.
std::set<std::string> UnlimitedEntriesOf(const fs::path& folder) {
    std::set<std::string> names;
    WIN32_FIND_DATAW found{};
    const TFindHandle search(::FindFirstFileW((Unlimited(folder) + L"\\*").c_str(), &found));
    if (!search.IsValid()) {
        ADD_FAILURE() << "cannot list " << Utf8(folder) << ": " << ::GetLastError();
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.insert(Utf8(fs::path(name)));
        }
    } while (::FindNextFileW(search.Get(), &found));
    return names;
}

// Three folders of 100 characters each inside folder, so that a path within is over 300 long.
fs::path DeepFolder(TRowScene& scene) {
    const TTempFolder& folder = scene.folder;
    fs::path deep = folder.Path();
    for (const wchar_t letter : {L'a', L'b', L'c'}) {
        deep /= std::wstring(100, letter);
        EXPECT_TRUE(::CreateDirectoryW(Unlimited(deep).c_str(), nullptr)) << ::GetLastError();
    }
    EXPECT_GT(deep.wstring().size(), 300u);
    scene.deepFolder = deep;
    return deep;
}

// Removes what DeepFolder made and everything in it.
void RemoveDeepFolder(const fs::path& deep) {
    for (const std::string& name : UnlimitedEntriesOf(deep)) {
        ::DeleteFileW(Unlimited(deep / PathFromUtf8(name)).c_str());
    }
    for (fs::path folder = deep; folder.filename().wstring().size() == 100; folder = folder.parent_path()) {
        ::RemoveDirectoryW(Unlimited(folder).c_str());
    }
}

void WriteUnlimited(const fs::path& path, const Bytes& bytes) {
    TKernelHandle file(::CreateFileW(Unlimited(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file.IsValid() &&
                ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                written == bytes.size())
        << ::GetLastError();
}

Bytes ReadUnlimited(const fs::path& path) {
    TKernelHandle file(::CreateFileW(Unlimited(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    Bytes bytes(1 << 16);
    DWORD got = 0;
    if (!file.IsValid() || !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        ADD_FAILURE() << "cannot read " << Utf8(path) << ": " << ::GetLastError();
        got = 0;
    }
    bytes.resize(got);
    return bytes;
}

std::string MovieInDeepFolder(TRowScene& scene) {
    const fs::path deep = DeepFolder(scene);
    WriteUnlimited(deep / "film.swf", kMovie);
    return Utf8(deep / "film.swf");
}

void DeepFolderHoldsMovieAndOutput(const fs::path& folder) {
    const fs::path deep = folder / std::wstring(100, L'a') / std::wstring(100, L'b') / std::wstring(100, L'c');
    EXPECT_EQ(ReadUnlimited(deep / "film_comp.swf"), OutputOfTheRun(kMovie));
    EXPECT_EQ(ReadUnlimited(deep / "film.swf"), kMovie);
    EXPECT_EQ(UnlimitedEntriesOf(deep), (std::set<std::string>{"film.swf", "film_comp.swf"}));
}

// ---- symbolic links

// Starts the host's /bin/<program> in the folder above folder, with arguments naming entries of
// folder as "<folder's name>/<entry>": Wine keeps a handle on a started program's folder, which
// would keep folder itself from being removed. Wine cannot wait for a Unix program; callers watch
// for its effect.
void StartHostProgram(const std::string& program, const fs::path& folder, const std::string& arguments) {
    std::wstring command = PathFromUtf8(program + " " + arguments).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(::CreateProcessW(PathFromUtf8("Z:\\bin\\" + program).wstring().c_str(), command.data(), nullptr,
                                 nullptr, FALSE, 0, nullptr, folder.parent_path().wstring().c_str(), &startup,
                                 &started))
        << program << ": " << ::GetLastError();
    TKernelHandle process(started.hProcess);
    TKernelHandle thread(started.hThread);
}

// Waits up to 10 s for path to be there, or to be gone; gives whether it is there.
bool WaitUntilThere(const fs::path& path, bool there) {
    for (int poll = 0; poll < 500; ++poll) {
        if ((::GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES) == there) {
            break;
        }
        ::Sleep(20);
    }
    return ::GetFileAttributesW(path.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A symbolic link made by the host's ln, as a Wine user would have one: Wine's CreateSymbolicLinkW
// makes nothing, and Wine shows a link only as the file it names (a dangling one not at all), and
// deletes that file when asked to delete the link.
void MakeUnixLink(const fs::path& folder, const std::string& target, const std::string& name, TRowScene& scene) {
    StartHostProgram("ln", folder, "-s " + target + " " + Utf8(folder.filename()) + "/" + name);
    ASSERT_TRUE(WaitUntilThere(folder / name, true)) << "no link " << name;
    scene.linksMade = true;
}

// Whether link still leads to file: what is written to the one is read through the other.
void StillLeadsTo(const fs::path& link, const fs::path& file) {
    const Bytes before = ReadBytes(file);
    WriteBytes(file, ToBytes("marker"));
    EXPECT_EQ(ReadBytes(link), ToBytes("marker")) << Utf8(link) << " is no longer a link to " << Utf8(file);
    WriteBytes(file, before);
}

// After the run, the twin folder's out_comp.swf written by a plain create: the output holds the run's
// bytes, it and each of the other names are as their twins, and nothing else is new beside the input.
void ConvertedAsTheTwin(const fs::path& folder, std::initializer_list<std::string> others = {}) {
    EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
    EXPECT_EQ(DifferenceFromPlainCreatedTwin(folder / "out_comp.swf", folder / "twin" / "out_comp.swf"), "");
    std::set<std::string> entries{"out.swf", "twin", "out_comp.swf"};
    for (const std::string& name : others) {
        EXPECT_EQ(DifferenceFromTwin(folder / name, folder / "twin" / name), "") << name;
        entries.insert(name);
    }
    EXPECT_EQ(EntriesOf(folder), entries);
}

// ---- the table

using TTargetRow = TPlainCreateRow<TRowScene>;

class PlainCreateTest : public ::testing::TestWithParam<TTargetRow> {
protected:
    ~PlainCreateTest() override {
        if (scene.linksMade) {
            StartHostProgram("rm", folder.Path(), "-rf " + Utf8(folder.Path().filename()));
            EXPECT_FALSE(WaitUntilThere(folder.Path(), false)) << "the folder with links stayed";
            return;
        }
        if (!scene.deepFolder.empty()) {
            RemoveDeepFolder(scene.deepFolder);
        }
        // Windows deletes nothing read-only.
        for (const std::string& name : folder.Entries()) {
            ::SetFileAttributesW((folder / name).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }

    TTempFolder folder;
    TRowScene scene{folder};
};

TEST_P(PlainCreateTest, RefusesAndAcceptsWhatAPlainCreateWould) {
    const TTargetRow& row = GetParam();
    const std::string input = row.prepare(scene);
    const std::string outcome = OutcomeOfTheRun(input);
    scene.holder = TKernelHandle();
    EXPECT_EQ(outcome, ExpectedOutcome(row.end, input,
                                       row.ownReason != nullptr ? std::string(row.ownReason)
                                                                : SystemText(static_cast<DWORD>(row.systemError))));
    row.check(folder.Path());
}

const TTargetRow kTargetRows[] = {
    // Names: the temporary's name must never be what makes a legal name fail.
    {.name = "OutputNameOf255Characters", .prepare = InputWithStemOf<246>, .check = ConvertedWithStemOf<246>},
    {.name = "OutputNameOf229Characters", .prepare = InputWithStemOf<220>, .check = ConvertedWithStemOf<220>},
    // Wine, and the ext4 below it, take no name over 255 and answer as for a missing file, which
    // a plain create meets as well; here only when the name is given.
    {.name = "OutputNameOf256CharactersIsTooLong",
     .prepare = InputWithStemOf<247>,
     .end = reOutputRefused,
     .systemError = ERROR_FILE_NOT_FOUND,
     .check = [](const fs::path& folder) { EXPECT_EQ(EntriesOf(folder).size(), 1u); }},
    // A full path beyond MAX_PATH, given as the user would choose it, without the \\?\ prefix.
    // (Wine's own open dialog crashes when a path this long is typed into it, so only a scripted
    // desktop can hand it over.)
    {.name = "FullPathOver300Characters",
     .prepare = [](TRowScene& scene) { return MovieInDeepFolder(scene); },
     .check = DeepFolderHoldsMovieAndOutput},
    {.name = "FullPathOver300CharactersReplacingAnOutput",
     .prepare =
         [](TRowScene& scene) {
             const std::string input = MovieInDeepFolder(scene);
             WriteUnlimited(PathFromUtf8(BuildOutputPath(input, "_comp")), kKept);
             return input;
         },
     .check = DeepFolderHoldsMovieAndOutput},
    // An existing output: replaced only where a plain create would truncate it.
    {.name = "ExistingOutputReadOnly",
     .prepare = ExistingOutputWith<FILE_ATTRIBUTE_READONLY>,
     .end = reOutputRefused,
     .systemError = ERROR_ACCESS_DENIED,
     .check = KeptWith<FILE_ATTRIBUTE_READONLY>},
    {.name = "ExistingOutputHidden",
     .prepare = ExistingOutputWith<FILE_ATTRIBUTE_HIDDEN>,
     .end = reOutputRefused,
     .systemError = ERROR_ACCESS_DENIED,
     .check = KeptWith<FILE_ATTRIBUTE_HIDDEN>},
    {.name = "ExistingOutputSystem",
     .prepare = ExistingOutputWith<FILE_ATTRIBUTE_SYSTEM>,
     .end = reOutputRefused,
     .systemError = ERROR_ACCESS_DENIED,
     .check = KeptWith<FILE_ATTRIBUTE_SYSTEM>},
    {.name = "ExistingOutputOpenInAProgramThatSharesEverything",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             const std::string input = ExistingOutputWith<FILE_ATTRIBUTE_NORMAL>(scene);
             scene.holder = TKernelHandle(::CreateFileW((folder / "out_comp.swf").wstring().c_str(), GENERIC_READ,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
             EXPECT_TRUE(scene.holder.IsValid());
             return input;
         },
     .end = reOutputRefused,
     .systemError = ERROR_SHARING_VIOLATION,
     .check = KeptAsItWas},
    // Another program that holds the output's folder, with the right to rename it, keeps no plain
    // create from writing there.
    {.name = "FolderHeldByAProgramThatMayRenameIt",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             scene.holder = TKernelHandle(::CreateFileW(folder.Path().wstring().c_str(), DELETE,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
             EXPECT_TRUE(scene.holder.IsValid()) << ::GetLastError();
             EXPECT_EQ(PlainCreate(folder / "twin.swf", kKept), kConverted);
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf", "twin.swf"}));
         }},
    {.name = "ExistingOutputWritable",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             WriteBytes(folder / "out_comp.swf", kKept);
             SetAttributes(folder / "out_comp.swf", FILE_ATTRIBUTE_ARCHIVE);
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf"}));
         }},
    // A new output, moved into its folder through its own handle, as a plain create makes the twin.
    {.name = "NewOutputAsAPlainCreateMakesItsTwin",
     .prepare =
         [](TRowScene& scene) {
             fs::create_directory(scene.folder / "twin");
             return WithInput(scene.folder.Path(), "out.swf", kMovie);
         },
     .check = [](const fs::path& folder) { ConvertedAsTheTwin(folder); }},
    // A replaced file as a plain create of the twin leaves it: the backup name the move uses on the
    // way and the mark that the temporary wore leave nothing behind and change nothing a program
    // can read. (Under Wine, ReplaceFileW carries only the attributes Wine keeps over.)
    {.name = "ExistingOutputReplacedAsAPlainCreateReplacesItsTwin",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             fs::create_directory(folder / "twin");
             for (const fs::path& older : {folder / "out_comp.swf", folder / "twin" / "out_comp.swf"}) {
                 WriteBytes(older, kKept);
                 SetAttributes(older, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
             }
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check = [](const fs::path& folder) { ConvertedAsTheTwin(folder); }},
    // A file with a second name (a hard link) stays one file under both, as a plain create through
    // one name leaves the twin: a move onto the name would leave the old movie under the other.
    {.name = "ExistingOutputWithASecondNameStaysOneFileAsAPlainCreateLeavesItsTwin",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             fs::create_directory(folder / "twin");
             for (const fs::path& place : {folder.Path(), folder / "twin"}) {
                 WriteBytes(place / "out_comp.swf", kKept);
                 EXPECT_TRUE(::CreateHardLinkW((place / "other.swf").wstring().c_str(),
                                               (place / "out_comp.swf").wstring().c_str(), nullptr))
                     << ::GetLastError();
             }
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check = [](const fs::path& folder) { ConvertedAsTheTwin(folder, {"other.swf"}); }},
    // Names compare without regard to case: the existing file is the output, and keeps its name as
    // a plain create of the output, made in the twin folder, keeps it.
    {.name = "ExistingOutputSpelledInOtherCaseKeepsItsSpelling",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             WriteBytes(folder / "FILM_COMP.SWF", kKept);
             fs::create_directory(folder / "twin");
             WriteBytes(folder / "twin" / "FILM_COMP.SWF", kKept);
             return WithInput(folder.Path(), "Film.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(PlainCreate(folder / "twin" / "Film_comp.swf", OutputOfTheRun(kMovie)), kConverted);
             std::set<std::string> expected = EntriesOf(folder / "twin");
             EXPECT_EQ(expected.size(), 1u);
             expected.insert({"Film.swf", "twin"});
             EXPECT_EQ(EntriesOf(folder), expected);
             EXPECT_EQ(ReadBytes(folder / *EntriesOf(folder / "twin").begin()), OutputOfTheRun(kMovie));
         }},
    // Not a file under the output's name.
    {.name = "OutputIsAFolder",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             fs::create_directory(folder / "out_comp.swf");
             WriteBytes(folder / "out_comp.swf" / "inside", kKept);
             return WithInput(folder.Path(), "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = ERROR_ACCESS_DENIED,
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(EntriesOf(folder / "out_comp.swf"), std::set<std::string>{"inside"});
             EXPECT_EQ(ReadBytes(folder / "out_comp.swf" / "inside"), kKept);
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf"}));
         }},
    // Symbolic links: written through, the link stays a link, the temporary goes beside the file.
    {.name = "OutputIsALinkIntoAnotherFolder",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             fs::create_directory(folder / "real");
             WriteBytes(folder / "real" / "film.swf", kKept);
             MakeUnixLink(folder.Path(), "real/film.swf", "out_comp.swf", scene);
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "real" / "film.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(EntriesOf(folder / "real"), std::set<std::string>{"film.swf"});
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"out.swf", "out_comp.swf", "real"}));
             StillLeadsTo(folder / "out_comp.swf", folder / "real" / "film.swf");
         }},
    {.name = "OutputIsAChainOfLinks",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             WriteBytes(folder / "film.swf", kKept);
             MakeUnixLink(folder.Path(), "film.swf", "second", scene);
             MakeUnixLink(folder.Path(), "second", "out_comp.swf", scene);
             return WithInput(folder.Path(), "out.swf", kMovie);
         },
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "film.swf"), OutputOfTheRun(kMovie));
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"film.swf", "out.swf", "out_comp.swf", "second"}));
             StillLeadsTo(folder / "out_comp.swf", folder / "film.swf");
             StillLeadsTo(folder / "second", folder / "film.swf");
         }},
    // The file a link names decides, as it would for a plain create through the link.
    {.name = "OutputIsALinkToAReadOnlyFile",
     .prepare =
         [](TRowScene& scene) {
             const TTempFolder& folder = scene.folder;
             WriteBytes(folder / "film.swf", kKept);
             SetAttributes(folder / "film.swf", FILE_ATTRIBUTE_READONLY);
             MakeUnixLink(folder.Path(), "film.swf", "out_comp.swf", scene);
             return WithInput(folder.Path(), "out.swf", kTruncatedMovie);
         },
     .end = reOutputRefused,
     .systemError = ERROR_ACCESS_DENIED,
     .check =
         [](const fs::path& folder) {
             EXPECT_EQ(ReadBytes(folder / "film.swf"), kKept);
             EXPECT_EQ(EntriesOf(folder), (std::set<std::string>{"film.swf", "out.swf", "out_comp.swf"}));
         }},
    // A read the device fails is a read error, never the end of a short file. Linux answers every
    // read of /proc/self/mem at address 0 with EIO, which Wine passes on as ERROR_NOT_READY: the
    // header's first byte fails. (Wine's open dialog will not choose a file under /proc.) Its twins
    // are the rows that convert.
    {.name = "InputWhoseReadsFailAtTheDevice",
     .prepare = [](TRowScene&) { return std::string("Z:\\proc\\self\\mem"); },
     .end = reInputUnreadable,
     .check = [](const fs::path& folder) { EXPECT_TRUE(EntriesOf(folder).empty()); }},
};

INSTANTIATE_TEST_SUITE_P(OnDisk, PlainCreateTest, ::testing::ValuesIn(kTargetRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
