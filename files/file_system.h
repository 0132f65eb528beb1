#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The operating system's file calls that the portable streams build on, one call (with its
// interruption retry) per piece; each platform has its own file_system_<platform>.cpp. Internal to
// the core. Nothing here raises: a failure comes back as the system's error code, and the caller
// decides which failure kind it is.
namespace swfconv::file_system {

// A descriptor or a HANDLE, depending on the platform.
using THandle = std::intptr_t;
inline constexpr THandle kNoHandle = -1;

// errno on POSIX, GetLastError() on Windows; 0 is success.
using TError = std::uint32_t;
inline constexpr TError kSuccess = 0;

// The codes a plain create of the output would have met in the cases the portable code detects
// itself: a folder, something other than a file, a chain of symbolic links without end.
extern const TError kIsAFolder;
extern const TError kNotAFile;
extern const TError kTooManyLinks;
// What OpenForReading gives for something other than a regular file (a FIFO, a device, a socket, a
// pipe): no code of the system's says so. Bit 29 marks an application's own code on Windows, and
// no errno comes near it.
inline constexpr TError kNotARegularFile = (TError{1} << 29) | 1;

// The characters that end a folder part of a path, and what starts the name of a temporary.
extern const std::string_view kFolderDelimiters;
extern const std::string_view kTemporaryPrefix;

// The folder part of path with its final delimiter; empty for a bare name.
inline std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of(kFolderDelimiters);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The system's text for error, without the final full stop or line break: the messages that quote
// it add their own punctuation.
std::string ErrorText(TError error);

// True for the error of a create that found the name taken.
bool IsNameTaken(TError error) noexcept;
// True for the error of an OpenForReading refused because another program holds the file, where
// the system's own text for it would not say so.
bool IsHeldByAnotherProgram(TError error) noexcept;
// True for the error of a Replace that the folder refused where writing into the existing file is
// still allowed (a sticky folder keeps others from renaming onto a file that is not theirs).
bool IsRenameRefused(TError error) noexcept;

// ---- Open files

// Move at most count bytes at position in one call. Return the count moved, 0 at the end of the
// file (reads only), or -1 when the call failed: a failure is never an end of file. A failed write
// gives the system's code in error.
std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept;
std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept;

TError SizeOf(THandle handle, std::int64_t& size) noexcept;
// Cuts the file, or extends it with zeros, to size bytes.
TError Truncate(THandle handle, std::int64_t size) noexcept;
// Whether the open files a and b are one and the same file.
TError IsSameFile(THandle a, THandle b, bool& same) noexcept;
// How many names the file has in all: more than one where hard links share it.
TError LinkCountOf(THandle handle, std::uint64_t& links) noexcept;
// Puts everything written so far on disk.
TError Sync(THandle handle) noexcept;
// Closes handle, which is gone afterwards whatever the result.
TError Close(THandle handle) noexcept;

// ---- The input

// Opens an existing regular file for reading only, held against every other opener (an exclusive
// lock on POSIX, no sharing on Windows). Never waits: not for a FIFO's writer, not for a lock.
// Gives kNotARegularFile for anything else than a regular file or a folder.
TError OpenForReading(const std::string& path, THandle& handle) noexcept;

// ---- Names in a folder that is held open, so that whatever is done there is done in that very
// folder, however its path is changed meanwhile.

// An open folder, closed on destruction. Path() is the way it was reached, with its final delimiter
// (empty for the working folder): for the calls that can only take a path, and for messages.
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

// Creates the file name in folder, which must not exist, for reading and writing: owner-only
// where ownerOnly, else with the permissions a plain create would give it. On Windows the file is
// marked to be deleted when its handle closes, so that a killed process leaves nothing, as it leaves
// no unnamed file, until KeepOnClose takes the mark off.
TError CreateNew(const TFolder& folder, const std::string& name, bool ownerOnly, THandle& handle) noexcept;
// Lets the file CreateNew made outlive its handle from now on; where that fails, the file still goes
// when the handle closes. Nothing to do on POSIX.
TError KeepOnClose(THandle handle) noexcept;
// Puts that mark back on the open file, so that it goes when handle closes, wherever its folder is
// by then; gives whether it is on. Always false on POSIX, which removes a file by its name.
bool DeleteOnClose(THandle handle) noexcept;
// Creates a file without a name in folder for reading and writing, so that nothing is left when the
// process dies; its permissions as for CreateNew. Gives kNoHandle, and success, where the file
// system offers no such files.
TError CreateUnnamed(const TFolder& folder, bool ownerOnly, THandle& handle) noexcept;
// Gives the unnamed file handle the name name in folder, which must not exist.
TError NameUnnamed(THandle handle, const TFolder& folder, const std::string& name) noexcept;
// Where a Replace or MoveToFreeName that failed half-way left the files, where targetName may no
// longer hold the file it held before the call.
struct TLeftFiles {
    // The finished file must stay where it is, at temporaryName unless finishedPath says otherwise:
    // it is the only copy.
    bool finished = false;
    // The path the replaced file has now, where it is no longer at targetName; empty otherwise.
    std::string replaced;
    // The path the finished file has now, where it was moved from temporaryName but its place could
    // not be confirmed; empty otherwise.
    std::string finishedPath;
};

// Moves the file temporaryName in folder to targetName there, which no file has, durably. temporary
// is its open handle. A platform that must close it first does, and leaves kNoHandle in it. On
// failure targetName is free, or left says where the file is.
TError MoveToFreeName(const TFolder& folder, THandle& temporary, const std::string& temporaryName,
                      const std::string& targetName, TLeftFiles& left) noexcept;
// Moves the file temporaryName in folder onto targetName there, durably, in place of the file
// there. existing is that file's open handle (from OpenExisting), whose attributes and access
// rights then stay where the platform keeps them apart from the content. temporary is the moved
// file's open handle. A platform that must close either handle first does, and leaves kNoHandle in
// it. On failure targetName holds the file it held before, or left says where the files are.
TError Replace(const TFolder& folder, THandle& temporary, const std::string& temporaryName, THandle& existing,
               const std::string& targetName, TLeftFiles& left) noexcept;
// Deletes the file name in folder; success where it is not there.
TError Remove(const TFolder& folder, const std::string& name) noexcept;
// Puts the folder's entries on disk, where the system lets it; a failure is not reported: it can
// only come once the file is complete.
void SyncFolder(const TFolder& folder) noexcept;

}  // namespace swfconv::file_system
