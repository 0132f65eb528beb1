#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_system.h"
#include "open_file.h"

// An open folder, the entries in it, and the step along a symbolic link: what the walk to the
// output (path_resolver.h) asks the system at each step.
namespace swfconv::file_system {

// The characters that end a folder part of a path.
extern const std::string_view kFolderDelimiters;

// The folder part of path with its final delimiter; empty for a bare name.
inline std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of(kFolderDelimiters);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// An open folder, closed on destruction. Path() is the way it was reached, with its final delimiter
// (empty for the working folder): for messages, and for the calls that can only take a path.
// On Linux the handle is an O_PATH descriptor, and every call here works relative to it, so a
// name lands in that very folder however its path is changed meanwhile. On Windows most calls
// build a path again from Path() (only the move to a free name works relative to the handle);
// the handle, where it could be opened for listing, keeps the folder from being renamed or
// removed while the run has it, so that the path still leads there (see OpenFolder).
class TFolder {
public:
    TFolder() = default;
    TFolder(THandle handle, std::string path) noexcept : handle_(handle), path_(std::move(path)) {}
    TFolder(TFolder&& other) noexcept
        : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}
    TFolder& operator=(TFolder&& other) noexcept {
        if (this != &other) {
            Release();
            handle_ = std::exchange(other.handle_, kNoHandle);
            path_ = std::move(other.path_);
        }
        return *this;
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;
    ~TFolder() { Release(); }

    THandle Handle() const noexcept { return handle_; }
    const std::string& Path() const noexcept { return path_; }

private:
    void Release() noexcept {
        if (handle_ != kNoHandle) {
            Close(std::exchange(handle_, kNoHandle));
        }
    }

    THandle handle_ = kNoHandle;
    std::string path_;
};

// Opens the folder at path, relative to base unless path is absolute (base: nullptr for the working
// folder), as a plain create would walk to it: through every symbolic link the system lets the
// process follow there, refused where it would be refused.
TError OpenFolder(const TFolder* base, const std::string& path, TFolder& folder);

enum class TEntryKind { ekMissing, ekFile, ekFolder, ekLink, ekOther };
using enum TEntryKind;

// What the entry name in folder is, a symbolic link not followed. A name whose folder part is
// missing is ekMissing: creating it then reports why.
TError InspectEntry(const TFolder& folder, const std::string& name, TEntryKind& kind) noexcept;
// The text of the symbolic link name in folder, to be walked in turn: a path relative to folder or
// absolute, nearer the end of its chain (on Windows, which can ask only for that, the end itself).
// Refused with the system's error where the system would not let a plain create follow the link
// (POSIX: protected_symlinks in a sticky folder) or where the chain cannot be walked for any other
// reason than that it ends in a missing name. A chain that loops never ends; the caller counts.
TError FollowLink(const TFolder& folder, const std::string& name, std::string& text);

// Opens the existing file name in folder as a plain create would open it, less the truncation:
// refused for everything the system refuses a plain create (the user's rights; POSIX:
// protected_regular in sticky folders, a running program; Windows: read-only, hidden or system
// files, another program's handle). The handle reads as well where the user may read the file;
// where not, readRefusal says why. It holds the file as a plain create's would, until it is closed.
TError OpenExisting(const TFolder& folder, const std::string& name, THandle& handle, TError& readRefusal) noexcept;
// The existing file name in folder under its name as the folder stores it: a case-insensitive file
// system finds FILM_COMP.SWF for Film_comp.swf, and a plain create would keep that spelling. name
// itself where the folder has no other spelling of it or cannot be read. existing is its open
// handle, where there is one.
std::string StoredSpelling(const TFolder& folder, const std::string& name, THandle existing);

// The names in folder that start with prefix (on Windows matched as its file systems match names:
// without regard to case), in the folder's order. Fails where the folder cannot be listed.
TError NamesStartingWith(const TFolder& folder, const std::string& prefix, std::vector<std::string>& names);

}  // namespace swfconv::file_system
