#include "file_layer_win32.h"

#include <string>
#include <vector>

#include "folder.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

namespace {

// The path of the file that name leads to, links followed, in its long form.
TError FinalPathOf(const std::wstring& name, std::wstring& end) {
    const TKernelHandle file = OpenToAsk(name);
    if (!file.IsValid()) {
        return ::GetLastError();
    }
    return FinalPathOfHandle(file.Get(), end);
}

// Whether two long-form paths name the same entry as the file system compares names.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Whether path names its place without a folder to start from: a drive, a share, a root.
bool IsAbsolute(const std::string& path) {
    return (path.size() >= 2 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

}  // namespace

// All that the Win32 calls take as ending a folder or drive part, '/' among them, so that the folder
// opened is the one they resolve; kWindowsPathRules (output_path.h), which names the output and the
// files in messages, keeps to backslash and colon.
const std::string_view kFolderDelimiters = "\\/:";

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

}  // namespace swfconv::file_system
