#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// ---- Open files

// Move at most count bytes at position in one call. Return the count moved, 0 at the end of the
// file (reads only), or -1 when the call failed: a failure is never an end of file. A failed write
// gives the system's code in error.
std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept;
std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept;

TError SizeOf(THandle handle, std::int64_t& size) noexcept;
// Puts everything written so far on disk.
TError Sync(THandle handle) noexcept;
// Closes handle, which is gone afterwards whatever the result.
TError Close(THandle handle) noexcept;

// ---- The input

// Opens an existing regular file for reading only, held against every other opener (an exclusive
// lock on POSIX, no sharing on Windows). Never waits: not for a FIFO's writer, not for a lock.
TError OpenForReading(const std::string& path, THandle& handle) noexcept;

// ---- Names in a folder

enum class TEntryKind { ekMissing, ekFile, ekFolder, ekLink, ekOther };
using enum TEntryKind;

// What the name itself is, a final symbolic link not followed. A name whose folder is missing is
// ekMissing: creating it then reports why.
TError InspectEntry(const std::string& path, TEntryKind& kind) noexcept;
// The path of what the symbolic link at path names, to be inspected in turn: nearer the end of its
// chain, and on Windows, which can ask only for that, the end itself. A chain that loops never
// ends; the caller counts the steps.
TError FollowLink(const std::string& path, std::string& next);
// Whether a plain create would be let to replace the existing file at path: the user may write it
// (and, on Windows, it is neither read-only, hidden nor system, and no other program has it open).
TError CheckMayWrite(const std::string& path) noexcept;

// Creates the file path, which must not exist, for writing, with the permissions a plain create
// would give it. On Windows the file is marked to be deleted when its handle closes, so that a
// killed process leaves nothing, until KeepOnClose takes the mark off.
TError CreateNew(const std::string& path, THandle& handle) noexcept;
// Lets the file CreateNew made outlive its handle from now on; where that fails, the file still goes
// when the handle closes. Nothing to do on POSIX.
TError KeepOnClose(THandle handle) noexcept;
// Creates a file without a name in folder (which ends with a delimiter or is empty for the working
// folder), so that nothing is left when the process dies. Gives kNoHandle, and success, where the
// file system offers no such files.
TError CreateUnnamed(const std::string& folder, THandle& handle) noexcept;
// Gives the unnamed file handle the name path, which must not exist.
TError NameUnnamed(THandle handle, const std::string& path) noexcept;

// Where a Replace that failed half-way left the files, where targetPath may no longer hold the file
// it held before the call.
struct TLeftFiles {
    // The finished file is still at temporaryPath and must stay there: it is the only copy.
    bool finished = false;
    // The name the replaced file has now, where it is no longer at targetPath; empty otherwise.
    std::string replaced;
};

// Moves the closed file temporaryPath onto targetPath, durably; targetExists tells whether an
// existing file is replaced (whose attributes and access rights then stay, where the platform keeps
// them apart from the content). On failure targetPath holds the file it held before, or left says
// where the files are.
TError Replace(const std::string& temporaryPath, const std::string& targetPath, bool targetExists,
               TLeftFiles& left) noexcept;
// Deletes the file at path; success where it is not there.
TError Remove(const std::string& path) noexcept;

}  // namespace swfconv::file_system
