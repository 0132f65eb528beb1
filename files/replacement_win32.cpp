#include "file_layer_win32.h"

#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "open_file.h"
#include "replacement.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

namespace {

// A long-form path as a user writes it: without the \\?\ prefix.
std::string ShownPath(const std::wstring& longPath) {
    if (longPath.starts_with(L"\\\\?\\UNC\\")) {
        return "\\\\" + ToUtf8(std::wstring_view(longPath).substr(8));
    }
    return ToUtf8(longPath.starts_with(L"\\\\?\\") ? std::wstring_view(longPath).substr(4) : longPath);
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

}  // namespace

bool IsRenameRefused(TError) noexcept {
    // ReplaceFileW keeps what a rename would lose; where it is refused, writing in place would be too.
    return false;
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
