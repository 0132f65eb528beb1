// The Win32 file layer on the real API: sharing, the system's error texts, the temporary beside
// the target and its move onto the target's name.
#include <gtest/gtest.h>

#include "swfconv_driver.h"

#include <string>

#include "failures.h"
#include "file_stream.h"
#include "files.h"
#include "named_row.h"
#include "output_file.h"
#include "temp_folder.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

TKernelHandle OpenShared(const std::filesystem::path& path, DWORD access, DWORD share) {
    return TKernelHandle(
        ::CreateFileW(path.wstring().c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ---- opening the input

struct TOpenFailureCase {
    const char* name;
    // Prepares the folder and gives the path to open, relative to it (or a device's own path).
    std::string (*prepare)(const TTempFolder& folder, TKernelHandle& holder);
    DWORD expectedError = ERROR_SUCCESS;
    // The program's own reason, where it names that instead of the system's text.
    const char* ownReason = nullptr;
};

class OpenForReadingFailureTest : public ::testing::TestWithParam<TOpenFailureCase> {
protected:
    TTempFolder folder;
};

TEST_P(OpenForReadingFailureTest, IsAnOpenErrorWithThePathAndTheSystemsText) {
    TKernelHandle holder;
    const std::string prepared = GetParam().prepare(folder, holder);
    // A device's path (\\.\...) stands by itself: std::filesystem would put the folder's drive before it.
    const std::string path = prepared.starts_with("\\\\") ? prepared : Utf8(folder / prepared);
    try {
        TFileStream::OpenForReading(path);
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& failure) {
        const TOpenFailureCase& row = GetParam();
        EXPECT_EQ(failure.Message(), OpenErrorMessage(path, row.ownReason != nullptr ? std::string(row.ownReason)
                                                                                     : SystemText(row.expectedError)));
    }
}

const TOpenFailureCase kOpenFailureCases[] = {
    {.name = "MissingFile",
     .prepare = [](const TTempFolder&, TKernelHandle&) { return std::string("fehlt.swf"); },
     .expectedError = ERROR_FILE_NOT_FOUND},
    {.name = "MissingFolder",
     .prepare = [](const TTempFolder&, TKernelHandle&) { return std::string("fehlt\\film.swf"); },
     .expectedError = ERROR_PATH_NOT_FOUND},
    {.name = "AFolder",
     .prepare =
         [](const TTempFolder& folder, TKernelHandle&) {
             std::filesystem::create_directory(folder / "Ordner.swf");
             return std::string("Ordner.swf");
         },
     .expectedError = ERROR_ACCESS_DENIED},
    // Another program reading it, even one that shares everything, keeps an exclusive open out.
    {.name = "ReadByAnotherProgramThatSharesEverything",
     .prepare =
         [](const TTempFolder& folder, TKernelHandle& holder) {
             WriteBytes(folder / "offen.swf", ToBytes("FWS"));
             holder = OpenShared(folder / "offen.swf", GENERIC_READ, kShareAll);
             return std::string("offen.swf");
         },
     .expectedError = ERROR_SHARING_VIOLATION},
    {.name = "HeldExclusivelyByAnotherProgram",
     .prepare =
         [](const TTempFolder& folder, TKernelHandle& holder) {
             WriteBytes(folder / "gesperrt.swf", ToBytes("FWS"));
             holder = OpenShared(folder / "gesperrt.swf", GENERIC_READ, 0);
             return std::string("gesperrt.swf");
         },
     .expectedError = ERROR_SHARING_VIOLATION},
    // Not a file on a disk: GetFileType tells, and the system's "Incorrect function" would not.
    {.name = "TheNullDevice",
     .prepare = [](const TTempFolder&, TKernelHandle&) { return std::string("\\\\.\\NUL"); },
     .ownReason = kNotARegularFileText},
    {.name = "ANamedPipe",
     .prepare =
         [](const TTempFolder&, TKernelHandle& holder) {
             const std::wstring name = L"\\\\.\\pipe\\swfconv-test-" + std::to_wstring(::GetCurrentProcessId());
             holder = TKernelHandle(
                 ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr));
             EXPECT_TRUE(holder.IsValid()) << ::GetLastError();
             return Utf8(std::filesystem::path(name));
         },
     .ownReason = kNotARegularFileText},
};

INSTANTIATE_TEST_SUITE_P(Inputs, OpenForReadingFailureTest, ::testing::ValuesIn(kOpenFailureCases),
                         ::testing::PrintToStringParamName());

struct TSharingCase {
    const char* name;
    DWORD access;
    DWORD share;
};

class HeldInputTest : public ::testing::TestWithParam<TSharingCase> {
protected:
    TTempFolder folder;
};

TEST_P(HeldInputTest, RefusesEveryOtherOpenUntilClosed) {
    const auto path = folder / "Übung_日本.swf";
    WriteBytes(path, ToBytes("FWS\x0a"));
    TFileStream input = TFileStream::OpenForReading(Utf8(path));
    {
        TKernelHandle other = OpenShared(path, GetParam().access, GetParam().share);
        EXPECT_FALSE(other.IsValid());
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    input.Close();
    EXPECT_TRUE(OpenShared(path, GetParam().access, GetParam().share).IsValid());
}

const TSharingCase kSharingCases[] = {
    {.name = "Reading", .access = GENERIC_READ, .share = kShareAll},
    {.name = "Writing", .access = GENERIC_WRITE, .share = kShareAll},
    {.name = "AttributesAndDeleting", .access = DELETE, .share = kShareAll},
};

INSTANTIATE_TEST_SUITE_P(Opens, HeldInputTest, ::testing::ValuesIn(kSharingCases), ::testing::PrintToStringParamName());

// The refused write names the system's reason, as the open and create failures do.
TEST(FileStreamWin32Test, AnInputOpenedForReadingCannotBeWritten) {
    TTempFolder folder;
    WriteBytes(folder / "film.swf", ToBytes("FWS"));
    TFileStream input = TFileStream::OpenForReading(Utf8(folder / "film.swf"));
    try {
        input.Write("C", 1);
        ADD_FAILURE() << "written";
    } catch (const EWriteError& failure) {
        EXPECT_EQ(failure.Message(), WriteErrorMessage(SystemText(ERROR_ACCESS_DENIED)));
    }
    input.Close();
    EXPECT_EQ(ReadBytes(folder / "film.swf"), ToBytes("FWS"));
}

TEST(FileStreamWin32Test, AReadOnlyInputOpensAndReads) {
    TTempFolder folder;
    const auto path = folder / "schreibgeschützt.swf";
    WriteBytes(path, ToBytes("CWS\x0a"));
    ASSERT_TRUE(::SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    {
        TFileStream input = TFileStream::OpenForReading(Utf8(path));
        char bytes[8] = {};
        EXPECT_EQ(input.Read(bytes, sizeof bytes), 4);
        EXPECT_EQ(std::string(bytes, 4), "CWS\x0a");
    }
    ::SetFileAttributesW(path.wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A ReadFile the system refuses is a read error, never the end of the file; only ERROR_HANDLE_EOF
// is the end. (A device that fails reads is met by the whole run, in the plain-create table.)
struct TRefusedReadCase {
    const char* name;
    // Opens a handle on a file holding "FWS" in folder whose reads fail.
    HANDLE (*open)(const TTempFolder& folder);
};

class RefusedReadTest : public ::testing::TestWithParam<TRefusedReadCase> {
protected:
    TTempFolder folder;
};

TEST_P(RefusedReadTest, IsAReadErrorNotTheEnd) {
    WriteBytes(folder / "film.swf", ToBytes("FWS"));
    const HANDLE handle = GetParam().open(folder);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
    TFileStream stream(reinterpret_cast<file_system::THandle>(handle));
    char byte = 0;
    try {
        stream.Read(&byte, 1);
        ADD_FAILURE() << "read as " << (stream.Position() == 0 ? "the end" : "a byte");
    } catch (const EReadError& failure) {
        EXPECT_EQ(failure.Message(), kReadErrorMessage);
    }
}

const TRefusedReadCase kRefusedReadCases[] = {
    {.name = "OpenedForWritingOnly",
     .open =
         [](const TTempFolder& folder) {
             return ::CreateFileW((folder / "film.swf").wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
         }},
    {.name = "AFolder",
     .open =
         [](const TTempFolder& folder) {
             return ::CreateFileW(folder.Path().wstring().c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
         }},
};

INSTANTIATE_TEST_SUITE_P(Handles, RefusedReadTest, ::testing::ValuesIn(kRefusedReadCases),
                         ::testing::PrintToStringParamName());

// ---- the temporary output and its move

TEST(FileStreamWin32Test, TheTemporaryLiesBesideTheTargetUnderItsOwnNameAndIsHeld) {
    TTempFolder folder;
    std::filesystem::create_directory(folder / "日本");
    const std::string target = Utf8(folder / "日本" / PathFromUtf8("Übung_comp.swf"));
    TOutputFile first(target);
    TOutputFile second(target);
    const std::set<std::string> temporaries = EntriesOf(folder / "日本");
    ASSERT_EQ(temporaries.size(), 2u);
    for (const std::string& name : temporaries) {
        EXPECT_EQ(name.substr(0, 9), "~swfconv-") << name;
        const auto path = folder / "日本" / PathFromUtf8(name);
        // Not hidden: the attribute would go with the rename onto the output.
        EXPECT_EQ(::GetFileAttributesW(path.wstring().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        EXPECT_FALSE(OpenShared(path, GENERIC_READ, kShareAll).IsValid());
    }
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(target)));
}

TEST(FileStreamWin32Test, WritesFlushesAndMovesOntoAnExistingTarget) {
    TTempFolder folder;
    const auto target = folder / "Übung_日本_comp.swf";
    WriteBytes(target, ToBytes("alt"));
    TOutputFile output(Utf8(target));
    output.Stream().Write("CWS", 3);
    output.Stream().SetPosition(1);
    output.Stream().Write("w", 1);
    EXPECT_EQ(output.Stream().Size(), 3);
    output.Commit();
    EXPECT_EQ(ReadBytes(target), ToBytes("CwS"));
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"Übung_日本_comp.swf"}));
}

// ---- the output's folder moved away while the run writes, and another folder put in its place
// with a file of the temporary's name

struct TMovedFolderCase {
    const char* name;
    // Whether another program holds the folder with the right to delete it, as one that is about to
    // rename it does, so that the run can hold it only without any access asked.
    bool heldForDeletion;
};

class MovedFolderTest : public ::testing::TestWithParam<TMovedFolderCase> {
protected:
    TTempFolder folder;
};

// Held by the run, the folder cannot be moved and gets the output. Held by another program for
// deletion too, it can: the output then goes into the folder the run holds (Windows) or nowhere
// (Wine, which renames by paths), never into the folder that took the path, and the file there is
// never taken for the output.
TEST_P(MovedFolderTest, NeverGivesTheOutputToTheFolderPutInItsPlace) {
    std::filesystem::create_directory(folder / "film");
    TKernelHandle renamer;
    if (GetParam().heldForDeletion) {
        renamer = TKernelHandle(::CreateFileW((folder / "film").wstring().c_str(), DELETE, kShareAll, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(renamer.IsValid()) << ::GetLastError();
    }
    TOutputFile output(Utf8(folder / "film" / "film_comp.swf"));
    // Its hold has done its part once the run holds the folder.
    renamer = TKernelHandle();
    output.Stream().Write("CWS", 3);
    const std::set<std::string> temporaries = EntriesOf(folder / "film");
    ASSERT_EQ(temporaries.size(), 1u);
    const bool moved = ::MoveFileExW((folder / "film").wstring().c_str(), (folder / "moved").wstring().c_str(), 0);
    if (!GetParam().heldForDeletion) {
        EXPECT_FALSE(moved) << "the folder the run holds was moved";
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        output.Commit();
        EXPECT_EQ(ReadBytes(folder / "film" / "film_comp.swf"), ToBytes("CWS"));
        return;
    }
    ASSERT_TRUE(moved) << ::GetLastError();
    std::filesystem::create_directory(folder / "film");
    WriteBytes(folder / "film" / PathFromUtf8(*temporaries.begin()), ToBytes("fremd"));
    try {
        output.Commit();
        EXPECT_EQ(ReadBytes(folder / "moved" / "film_comp.swf"), ToBytes("CWS"));
        EXPECT_EQ(EntriesOf(folder / "film"), temporaries);
    } catch (const EFCreateError&) {
        // Wine renames the file that took the temporary's path; nothing of the run's is in that
        // folder. (And it deletes a marked file by its path, so the temporary may stay in the moved
        // folder; Windows deletes the file itself.)
        for (const std::string& name : EntriesOf(folder / "film")) {
            EXPECT_NE(ReadBytes(folder / "film" / PathFromUtf8(name)), ToBytes("CWS")) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "moved" / "film_comp.swf"));
    }
}

const TMovedFolderCase kMovedFolderCases[] = {
    {.name = "HeldByTheRun", .heldForDeletion = false},
    {.name = "HeldForDeletionByAnotherProgram", .heldForDeletion = true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MovedFolderTest, ::testing::ValuesIn(kMovedFolderCases),
                         ::testing::PrintToStringParamName());

struct TCreateFailureCase {
    const char* name;
    // Prepares the folder and gives the target's name in it.
    std::string (*prepare)(const TTempFolder& folder, TKernelHandle& holder);
};

class OutputFailureTest : public ::testing::TestWithParam<TCreateFailureCase> {
protected:
    TTempFolder folder;
};

TEST_P(OutputFailureTest, IsACreateErrorNamingTheTargetAndLeavesItAsItWas) {
    TKernelHandle holder;
    const std::string name = GetParam().prepare(folder, holder);
    const std::string target = Utf8(folder / name);
    const std::set<std::string> before = folder.Entries();
    try {
        TOutputFile output(target);
        output.Stream().Write("CWS", 3);
        output.Commit();
        ADD_FAILURE() << "committed";
    } catch (const EFCreateError& failure) {
        const std::string prefix = CreateErrorMessage(target, "");
        EXPECT_EQ(failure.Message().substr(0, prefix.size()), prefix) << failure.Message();
        EXPECT_GT(failure.Message().size(), prefix.size()) << "no system text";
        EXPECT_NE(failure.Message().back(), '.');
    }
    holder = TKernelHandle();
    EXPECT_EQ(folder.Entries(), before) << "a temporary was left";
}

const TCreateFailureCase kCreateFailureCases[] = {
    {.name = "FolderMissing",
     .prepare = [](const TTempFolder&, TKernelHandle&) { return std::string("fehlt\\film_comp.swf"); }},
    {.name = "TargetHeldOpenByAnotherProgram",
     .prepare =
         [](const TTempFolder& folder, TKernelHandle& holder) {
             WriteBytes(folder / "film_comp.swf", ToBytes("alt"));
             holder = OpenShared(folder / "film_comp.swf", GENERIC_READ, FILE_SHARE_READ);
             return std::string("film_comp.swf");
         }},
};

INSTANTIATE_TEST_SUITE_P(Targets, OutputFailureTest, ::testing::ValuesIn(kCreateFailureCases),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
