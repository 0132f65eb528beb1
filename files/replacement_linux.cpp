#include "replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "folder_fd.h"
#include "open_file.h"
#include "posix_api.h"

namespace swfconv::file_system {

namespace {

// Both names in the one folder held open since the target was found: a folder renamed or a link
// swapped meanwhile cannot move the file anywhere else. The temporary stays open: where the folder
// refuses the rename, its content is still at hand to be written in place.
TError RenameInFolder(const TFolder& folder, const std::string& temporaryName, const std::string& targetName) noexcept {
    if (::renameat(FolderFd(folder), temporaryName.c_str(), FolderFd(folder), targetName.c_str()) != 0) {
        return LastError();
    }
    // The new name must survive a power cut as well as the data it points to.
    SyncFolder(folder);
    return kSuccess;
}

}  // namespace

bool IsRenameRefused(TError error) noexcept {
    // A sticky folder's answer to a rename onto a file that is neither the process's nor the
    // folder owner's; a folder or file marked immutable or append-only gives it too.
    return error == EPERM || error == EACCES;
}

TError MoveToFreeName(const TFolder& folder, THandle&, const std::string& temporaryName, const std::string& targetName,
                      TLeftFiles&) noexcept {
    return RenameInFolder(folder, temporaryName, targetName);
}

TError Replace(const TFolder& folder, THandle&, const std::string& temporaryName, THandle& existing,
               const std::string& targetName, TLeftFiles&) noexcept {
    // Closed first: exfat-fuse drops its whole mount when a file still open is renamed over.
    if (existing != kNoHandle) {
        Close(std::exchange(existing, kNoHandle));
    }
    return RenameInFolder(folder, temporaryName, targetName);
}

TError Remove(const TFolder& folder, const std::string& name) noexcept {
    return ::unlinkat(FolderFd(folder), name.c_str(), 0) == 0 || errno == ENOENT ? kSuccess : LastError();
}

void SyncFolder(const TFolder& folder) noexcept {
    // Not reported: the file is complete and in place by now, so nothing is left to keep, and a
    // report could only claim the conversion failed when it did not. A folder the user may write
    // but not list cannot be opened for this at all.
    const int fd = OpenListing(folder);
    if (fd >= 0) {
        Uninterrupted([&] { return ::fsync(fd); });
        ::close(fd);
    }
}

}  // namespace swfconv::file_system
