#include "file_layer_win32.h"

#include <string>

#include "scoped_handles.h"
#include "temporary_calls.h"

namespace swfconv::file_system {

// Not marked hidden: the attribute would move onto the output with the rename.
const std::string_view kTemporaryPrefix = "~";

bool IsNameTaken(TError error) noexcept {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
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

}  // namespace swfconv::file_system
