#include "win32_api.h"

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "allocation_failure.h"
#include "file_system.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces a single ReadFile or WriteFile accepts.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;

HANDLE Native(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

THandle Stored(HANDLE handle) {
    return reinterpret_cast<THandle>(handle);
}

// The explicit offset of a read or write at position; the file pointer it also moves is unused.
OVERLAPPED AtPosition(std::int64_t position) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    return where;
}

// A scanner or an indexer that opens a file for a moment makes the calls on it fail with one of
// these; SQLite's Windows layer waits them out the same way.
bool IsPassingRefusal(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Whether a Win32 call that gives a success flag, or a handle, succeeded.
bool Succeeded(BOOL result) {
    return result != FALSE;
}

bool Succeeded(HANDLE result) {
    return result != nullptr && result != INVALID_HANDLE_VALUE;
}

// Runs call (a Win32 call that gives a success flag or a handle) again, after pauses growing from
// 20 to 100 ms, 300 ms in all, while it meets a refusal that may pass. Leaves the last call's error
// for GetLastError.
template <typename Call>
auto Retried(Call call) {
    constexpr int kRetries = 5;
    constexpr DWORD kPauseStepMs = 20;
    for (int retry = 1;; ++retry) {
        const auto result = call();
        const DWORD error = ::GetLastError();
        if (Succeeded(result) || retry > kRetries || !IsPassingRefusal(error)) {
            ::SetLastError(error);
            return result;
        }
        ::Sleep(kPauseStepMs * static_cast<DWORD>(retry));
    }
}

// The error of the Win32 call that gave result, kSuccess where it succeeded.
template <typename Result>
TError ErrorOf(Result result) {
    return Succeeded(result) ? kSuccess : ::GetLastError();
}

// The file that name leads to, links followed, opened to be asked about only: without any access
// asked, that open is refused neither for rights nor for another program's hold.
TKernelHandle OpenToAsk(const std::wstring& name) {
    return TKernelHandle(Retried([&] {
        return ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }));
}

// The path of the open file, links followed, in its long form.
TError FinalPathOfHandle(HANDLE file, std::wstring& end) {
    std::wstring text(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, text.data(), static_cast<DWORD>(text.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            return ::GetLastError();
        }
        if (length < text.size()) {
            text.resize(length);
            end = std::move(text);
            return kSuccess;
        }
        // Too small: length is the size needed, its NUL included; one more keeps the loop finite
        // where a system counts without the NUL.
        text.resize(length + 1);
    }
}

// The path of the file that name leads to, links followed, in its long form.
TError FinalPathOf(const std::wstring& name, std::wstring& end) {
    const TKernelHandle file = OpenToAsk(name);
    if (!file.IsValid()) {
        return ::GetLastError();
    }
    return FinalPathOfHandle(file.Get(), end);
}

// A long-form path as a user writes it: without the \\?\ prefix.
std::string ShownPath(const std::wstring& longPath) {
    if (longPath.starts_with(L"\\\\?\\UNC\\")) {
        return "\\\\" + ToUtf8(std::wstring_view(longPath).substr(8));
    }
    return ToUtf8(longPath.starts_with(L"\\\\?\\") ? std::wstring_view(longPath).substr(4) : longPath);
}

// Whether two long-form paths name the same entry as the file system compares names.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Whether the name is there; an error where the system cannot tell.
TError IsThere(const std::wstring& name, bool& there) {
    if (::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
        there = true;
        return kSuccess;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        there = false;
        return kSuccess;
    }
    return error;
}

// Sets or clears the delete mark of the open file, which needs DELETE access.
TError MarkForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? kSuccess
                                                                                                     : ::GetLastError();
}

// Moves the closed file temporary onto target, replacing whatever is there; write-through, so that
// the call returns only once the new name is on disk.
TError MoveIntoPlace(const std::wstring& temporary, const std::wstring& target) {
    return ErrorOf(Retried([&] {
        return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }));
}

// Gives the open file the name name in folder, replacing a file of that name, relative to the
// folder's own handle: the name lands in that very folder, wherever its path leads by now. The
// system call itself, as kernel32's SetFileInformationByHandle takes the same record but Wine's
// makes the name a full path first and then refuses the folder's handle beside it.
TError RenameInto(HANDLE file, const TFolder& folder, const std::string& name) {
    const std::wstring wide = ToWide(name);
    const std::size_t nameBytes = wide.size() * sizeof(wchar_t);
    std::vector<std::byte> record(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = Native(folder.Handle());
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, wide.data(), nameBytes);
    return ErrorOf(Retried([&] {
        IO_STATUS_BLOCK status{};
        const NTSTATUS result =
            ::NtSetInformationFile(file, &status, rename, static_cast<ULONG>(record.size()), FileRenameInformation);
        if (result < 0) {
            ::SetLastError(::RtlNtStatusToDosError(result));
            return FALSE;
        }
        return TRUE;
    }));
}

// Whether the name name in folder leads to the open file.
TError LeadsTo(const TFolder& folder, const std::string& name, HANDLE file, bool& same) {
    std::wstring path;
    if (const TError error = ToLongPath(folder.Path() + name, path)) {
        return error;
    }
    const TKernelHandle named = OpenToAsk(path);
    if (!named.IsValid()) {
        return ::GetLastError();
    }
    return IsSameFile(Stored(named.Get()), Stored(file), same);
}

// A new output moved through its handle to a place that could not be confirmed: marked to go with
// its handle, which stays open for the clean-up to close; where even the mark fails it stays, and
// left says where it lies.
TError AfterAnUnconfirmedMove(TError error, const TFolder& folder, THandle& temporary, const std::string& targetName,
                              TLeftFiles& left) {
    if (MarkForDeletion(Native(temporary), true) == kSuccess) {
        return error;
    }
    left.finished = true;
    std::wstring end;
    left.finishedPath =
        FinalPathOfHandle(Native(temporary), end) == kSuccess ? ShownPath(end) : folder.Path() + targetName;
    return error;
}

// The move to a free name: the temporary renamed through its own handle, into the folder through the
// folder's. Where the rename fails, the handle stays open, so that the temporary can go with it.
TError RenameToFreeName(const TFolder& folder, THandle& temporary, const std::string& targetName, TLeftFiles& left) {
    if (const TError error = RenameInto(Native(temporary), folder, targetName)) {
        return error;
    }
    // Wine renames by the paths the file and the folder were opened under: where the folder was
    // moved meanwhile, another file may have taken the name. Only the name itself can tell.
    bool same = false;
    if (const TError error = LeadsTo(folder, targetName, Native(temporary), same)) {
        return AfterAnUnconfirmedMove(error, folder, temporary, targetName, left);
    }
    if (!same) {
        // "The volume for a file has been externally altered so that the opened file is no longer
        // valid": the folder changed from outside.
        return AfterAnUnconfirmedMove(ERROR_FILE_INVALID, folder, temporary, targetName, left);
    }
    // The new name on disk before success is reported, as a write-through move by path gives it;
    // the content is there already, so neither this nor the close can undo the conversion.
    ::FlushFileBuffers(Native(temporary));
    Close(std::exchange(temporary, kNoHandle));
    return kSuccess;
}

// The name the replaced file takes during its replacement: the temporary's own, with another
// extension, so that it is as short and as free.
std::string BackupNameFor(const std::string& temporaryName) {
    const std::size_t dot = temporaryName.rfind('.');
    return temporaryName.substr(0, dot == std::string::npos ? temporaryName.size() : dot) + ".bak";
}

// After ReplaceFileW failed with error, one of the two errors that leave its work half-done: finishes
// or undoes it where the names now there say how, and otherwise leaves every file where it is.
TError AfterHalfAReplacement(DWORD error, const std::wstring& temporary, const std::wstring& target,
                             const std::wstring& backup, const std::string& backupPath, TLeftFiles& left) {
    bool targetThere = false;
    bool backupThere = false;
    if (IsThere(target, targetThere) != kSuccess || IsThere(backup, backupThere) != kSuccess) {
        // Where the files are cannot be told: nothing is moved or removed.
        left.finished = true;
        return error;
    }
    if (backupThere) {
        // The old file under the backup's name (1177): back to its own, unless another file took it.
        if (!targetThere && ErrorOf(Retried([&] {
                                return ::MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
                            })) == kSuccess) {
            return error;
        }
        left.finished = true;
        left.replaced = backupPath;
        return error;
    }
    if (!targetThere) {
        // The old file gone and the new one still under its own name (1176 as without a backup): the
        // new one takes the place.
        if (MoveIntoPlace(temporary, target) == kSuccess) {
            return kSuccess;
        }
        left.finished = true;
    }
    // Otherwise the old file kept its name.
    return error;
}

// The paths ReplaceFileW takes: the temporary's, the target's, and the backup's, the name the old
// file has on the way.
struct TReplacementPaths {
    std::wstring temporary;
    std::wstring target;
    std::string backupName;
    std::wstring backup;
};

TError ReplacementPathsFor(const TFolder& folder, const std::string& temporaryName, const std::string& targetName,
                           TReplacementPaths& paths) {
    if (const TError error = ToLongPath(folder.Path() + temporaryName, paths.temporary)) {
        return error;
    }
    if (const TError error = ToLongPath(folder.Path() + targetName, paths.target)) {
        return error;
    }
    paths.backupName = BackupNameFor(temporaryName);
    return ToLongPath(folder.Path() + paths.backupName, paths.backup);
}

// Neither file may be open for ReplaceFileW, which can only take paths.
TError CloseBoth(THandle& temporary, THandle& existing) noexcept {
    for (THandle* handle : {&temporary, &existing}) {
        if (*handle != kNoHandle) {
            if (const TError error = Close(std::exchange(*handle, kNoHandle))) {
                return error;
            }
        }
    }
    return kSuccess;
}

// ReplaceFileW keeps the replaced file's attributes, access rights and alternate streams, as a plain
// create that truncates it would. With a backup name it moves the old file there on the way, so that
// the name it has where it stops half-way is known.
TError ReplaceByPaths(const TFolder& folder, const TReplacementPaths& paths, TLeftFiles& left) {
    // ReplaceFileW would overwrite a file that has the backup's name already.
    bool taken = false;
    if (const TError error = IsThere(paths.backup, taken)) {
        return error;
    }
    if (taken) {
        return ERROR_FILE_EXISTS;
    }
    if (Retried([&] {
            return ::ReplaceFileW(paths.target.c_str(), paths.temporary.c_str(), paths.backup.c_str(), 0, nullptr,
                                  nullptr);
        })) {
        // Where a refusal outlasts the retries, the old content stays beside the new file: the
        // conversion itself succeeded.
        Retried([&] { return ::DeleteFileW(paths.backup.c_str()); });
        return kSuccess;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        return AfterHalfAReplacement(error, paths.temporary, paths.target, paths.backup,
                                     folder.Path() + paths.backupName, left);
    }
    // Any other failure leaves both files under their names.
    return error;
}

// Runs call, which needs memory for its wide paths; a refusal of that memory is its failure.
template <typename Call>
TError WithWidePaths(Call call) noexcept {
    return WithMemory<ERROR_NOT_ENOUGH_MEMORY>(call);
}

// Whether path names its place without a folder to start from: a drive, a share, a root.
bool IsAbsolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

// What CreateFileW says of a folder.
const TError kIsAFolder = ERROR_ACCESS_DENIED;
const TError kNotAFile = ERROR_INVALID_FUNCTION;
const TError kTooManyLinks = ERROR_CANT_RESOLVE_FILENAME;
// All that the Win32 calls take as ending a folder or drive part, '/' among them, so that the folder
// opened is the one they resolve; kWindowsPathRules (output_path.h), which names the output and the
// files in messages, keeps to backslash and colon.
const std::string_view kFolderDelimiters = "\\/:";
// Not marked hidden: the attribute would move onto the output with the rename.
const std::string_view kTemporaryPrefix = "~";

std::string ErrorText(TError error) {
    TLocalMemory buffer;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<wchar_t*>(buffer.Receiver()), 0, nullptr);
    if (length == 0 || buffer.Get() == nullptr) {
        return "Code " + std::to_string(error);
    }
    std::size_t size = length;
    while (size > 0 && (buffer.Get()[size - 1] <= L' ' || buffer.Get()[size - 1] == L'.')) {
        --size;
    }
    return ToUtf8(std::wstring_view(buffer.Get(), size));
}

bool IsNameTaken(TError error) noexcept {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool IsHeldByAnotherProgram(TError) noexcept {
    // The system's own text for a sharing violation already says so, in the user's language.
    return false;
}

std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD got = 0;
    if (!::ReadFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &where)) {
        // Reading at or past the end fails with ERROR_HANDLE_EOF on an explicit offset: that one
        // is the end; every other failure is the device's.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return got;
}

std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept {
    OVERLAPPED where = AtPosition(position);
    DWORD put = 0;
    if (!::WriteFile(Native(handle), buffer, static_cast<DWORD>(std::min(count, kMaxTransfer)), &put, &where)) {
        error = ::GetLastError();
        return -1;
    }
    return put;
}

TError SizeOf(THandle handle, std::int64_t& size) noexcept {
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(Native(handle), &length)) {
        return ::GetLastError();
    }
    size = length.QuadPart;
    return kSuccess;
}

TError Sync(THandle handle) noexcept {
    return ::FlushFileBuffers(Native(handle)) ? kSuccess : ::GetLastError();
}

TError Close(THandle handle) noexcept {
    return ::CloseHandle(Native(handle)) ? kSuccess : ::GetLastError();
}

TError OpenForReading(const std::string& path, THandle& handle) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring name;
        if (const TError error = ToLongPath(path, name)) {
            return error;
        }
        // Read access only: the input is never written, so a write-protected file must still
        // convert. Share mode 0 keeps every other opener out while the run holds the file.
        TKernelHandle file(Retried([&] {
            return ::CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        if (!file.IsValid()) {
            return ::GetLastError();
        }
        // A device or pipe named by a \\.\ path is not a file to convert. FILE_TYPE_UNKNOWN is also
        // what a failed call gives, told apart by its error.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD type = ::GetFileType(file.Get());
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) {
            return ::GetLastError();
        }
        if (type != FILE_TYPE_DISK) {
            return kNotARegularFile;
        }
        handle = Stored(file.Release());
        return kSuccess;
    });
}

TError Truncate(THandle handle, std::int64_t size) noexcept {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(Native(handle), FileEndOfFileInfo, &end, sizeof end) ? kSuccess
                                                                                             : ::GetLastError();
}

TError IsSameFile(THandle a, THandle b, bool& same) noexcept {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!::GetFileInformationByHandle(Native(a), &first) || !::GetFileInformationByHandle(Native(b), &second)) {
        return ::GetLastError();
    }
    same = first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
    return kSuccess;
}

TError LinkCountOf(THandle handle, std::uint64_t& links) noexcept {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(Native(handle), &information)) {
        return ::GetLastError();
    }
    links = information.nNumberOfLinks;
    return kSuccess;
}

bool IsRenameRefused(TError) noexcept {
    // ReplaceFileW keeps what a rename would lose; where it is refused, writing in place would be too.
    return false;
}

TError OpenFolder(const TFolder* base, const std::string& path, TFolder& folder) {
    return WithWidePaths([&]() -> TError {
        const std::string full = IsAbsolute(path) || base == nullptr ? path : base->Path() + path;
        std::wstring name;
        if (const TError error = ToLongPath(full.empty() ? std::string(".") : full, name)) {
            return error;
        }
        const auto open = [&name](DWORD access, DWORD sharing) {
            return ::CreateFileW(name.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr);
        };
        // Held for listing and shared for everything but deletion: Windows then refuses to rename
        // or remove the folder while the run holds it, so that the names in it, reached by path as
        // a plain create's are, stay in it. (A share mode binds only a handle that asks for data
        // access.) Where the user may not list the folder, or another program holds it with delete
        // access, a plain create would still write there: then it is held without any access asked,
        // which every folder a user can walk grants, and the move into place, relative to this
        // handle, still lands in it or fails.
        TKernelHandle handle(open(FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (!handle.IsValid()) {
            handle =
                TKernelHandle(Retried([&] { return open(0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE); }));
        }
        if (!handle.IsValid()) {
            return ::GetLastError();
        }
        folder = TFolder(Stored(handle.Release()), full);
        return kSuccess;
    });
}

TError InspectEntry(const TFolder& folder, const std::string& name, TEntryKind& kind) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring path;
        if (const TError error = ToLongPath(folder.Path() + name, path)) {
            return error;
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                kind = ekMissing;
                return kSuccess;
            }
            return error;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind = ekFolder;
            return kSuccess;
        }
        // A name that leads to a file of another name is a link (Windows' own, or a Unix one that
        // Wine shows only as the file it names). Where the end cannot be asked for, the name is
        // taken as the file itself.
        std::wstring end;
        kind = FinalPathOf(path, end) == kSuccess && !SameName(end, path) ? ekLink : ekFile;
        return kSuccess;
    });
}

TError FollowLink(const TFolder& folder, const std::string& name, std::string& text) {
    return WithWidePaths([&]() -> TError {
        // The whole chain at once: the file the link finally names, in its long form.
        std::wstring path;
        if (const TError error = ToLongPath(folder.Path() + name, path)) {
            return error;
        }
        std::wstring end;
        if (const TError error = FinalPathOf(path, end)) {
            return error;
        }
        text = ToUtf8(end);
        return kSuccess;
    });
}

TError OpenExisting(const TFolder& folder, const std::string& name, THandle& handle, TError& readRefusal) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring path;
        if (const TError error = ToLongPath(folder.Path() + name, path)) {
            return error;
        }
        readRefusal = kSuccess;
        // A plain create (CREATE_ALWAYS with normal attributes) refuses a read-only, hidden or system
        // file to every user. Asked here, not left to the open below: Wine lets root open a
        // read-only file for writing.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return ::GetLastError();
        }
        if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) {
            return ERROR_ACCESS_DENIED;
        }
        // Opened as the plain create would open it, less the truncation: refused for the access
        // rights, and while any other program has it open; held against others from then on.
        TKernelHandle file(Retried([&] {
            return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        if (!file.IsValid()) {
            return ::GetLastError();
        }
        handle = Stored(file.Release());
        return kSuccess;
    });
}

std::string StoredSpelling(const TFolder& folder, const std::string& name, THandle) {
    // The search gives the name as the folder stores it; a name without wildcards finds only itself.
    std::wstring path;
    if (ToLongPath(folder.Path() + name, path) != ERROR_SUCCESS) {
        return name;
    }
    WIN32_FIND_DATAW found{};
    const TFindHandle search(::FindFirstFileW(path.c_str(), &found));
    return search.IsValid() ? ToUtf8(found.cFileName) : name;
}

TError NamesStartingWith(const TFolder& folder, const std::string& prefix, std::vector<std::string>& names) {
    std::wstring pattern;
    if (const DWORD error = ToLongPath(folder.Path() + prefix + "*", pattern)) {
        return error;
    }
    WIN32_FIND_DATAW found{};
    const TFindHandle search(::FindFirstFileW(pattern.c_str(), &found));
    if (!search.IsValid()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? kSuccess : error;
    }
    do {
        names.push_back(ToUtf8(found.cFileName));
    } while (::FindNextFileW(search.Get(), &found));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? kSuccess : error;
}

TError CreateNew(const TFolder& folder, const std::string& name, bool, THandle& handle) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring path;
        if (const TError error = ToLongPath(folder.Path() + name, path)) {
            return error;
        }
        // No security attributes: the new file inherits the folder's, as a plain create would; one
        // that replaces a file gets that file's from ReplaceFileW. DELETE for the mark, which makes
        // the file go with its handle, even when the process is killed.
        TKernelHandle file(Retried([&] {
            return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        }));
        if (!file.IsValid()) {
            return ::GetLastError();
        }
        if (const TError error = MarkForDeletion(file.Get(), true)) {
            file = TKernelHandle();
            Retried([&] { return ::DeleteFileW(path.c_str()); });
            return error;
        }
        handle = Stored(file.Release());
        return kSuccess;
    });
}

TError KeepOnClose(THandle handle) noexcept {
    return MarkForDeletion(Native(handle), false);
}

bool DeleteOnClose(THandle handle) noexcept {
    return MarkForDeletion(Native(handle), true) == kSuccess;
}

TError CreateUnnamed(const TFolder&, bool, THandle& handle) noexcept {
    // Windows has no file without a name that could be given one later; CreateNew's mark makes the
    // named one go with the process instead.
    handle = kNoHandle;
    return kSuccess;
}

TError NameUnnamed(THandle, const TFolder&, const std::string&) noexcept {
    return ERROR_NOT_SUPPORTED;
}

TError MoveToFreeName(const TFolder& folder, THandle& temporary, const std::string&, const std::string& targetName,
                      TLeftFiles& left) noexcept {
    return WithWidePaths([&]() -> TError { return RenameToFreeName(folder, temporary, targetName, left); });
}

TError Replace(const TFolder& folder, THandle& temporary, const std::string& temporaryName, THandle& existing,
               const std::string& targetName, TLeftFiles& left) noexcept {
    return WithWidePaths([&]() -> TError {
        if (const TError error = CloseBoth(temporary, existing)) {
            return error;
        }
        TReplacementPaths paths;
        if (const TError error = ReplacementPathsFor(folder, temporaryName, targetName, paths)) {
            return error;
        }
        return ReplaceByPaths(folder, paths, left);
    });
}

TError Remove(const TFolder& folder, const std::string& name) noexcept {
    return WithWidePaths([&]() -> TError {
        std::wstring path;
        if (const TError error = ToLongPath(folder.Path() + name, path)) {
            return error;
        }
        if (Retried([&] { return ::DeleteFileW(path.c_str()); })) {
            return kSuccess;
        }
        const DWORD error = ::GetLastError();
        // Whatever the call said, a file that is not there is removed: a temporary still marked for
        // deletion goes with its handle.
        bool there = true;
        return error == ERROR_FILE_NOT_FOUND || (IsThere(path, there) == kSuccess && !there) ? kSuccess : error;
    });
}

void SyncFolder(const TFolder&) noexcept {
    // The moves are written through already; Windows offers no flush of a folder's entries.
}

}  // namespace swfconv::file_system
