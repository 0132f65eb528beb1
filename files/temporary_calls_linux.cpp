#include "temporary_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "folder_fd.h"
#include "posix_api.h"

namespace swfconv::file_system {

namespace {

// The name under which the kernel lets a descriptor's file be linked into a folder.
std::array<char, 32> ProcessFdPath(int fd) noexcept {
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    return path;
}

// A plain create's mode: the umask decides. A temporary that will replace a file starts owner-only
// and is widened to that file's access once everything else of it is in place.
mode_t CreateMode(bool ownerOnly) {
    return ownerOnly ? 0600 : 0666;
}

// An unnamed file in the folder folderFd (ext4, xfs, btrfs, tmpfs, ...), or -1 with errno set. It
// gets its name later through /proc, so where /proc will not show the descriptor (not mounted, or
// a process that gave up root and is no longer dumpable) there is none to be had.
int OpenUnnamedIn(int folderFd, mode_t mode) noexcept {
    const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    char target[1];
    if (::readlink(ProcessFdPath(fd).data(), target, sizeof target) < 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

// What a file system or kernel without unnamed files answers.
bool LacksUnnamedFiles(int error) noexcept {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace

const std::string_view kTemporaryPrefix = ".";

bool IsNameTaken(TError error) noexcept {
    return error == EEXIST;
}

TError CreateNew(const TFolder& folder, const std::string& name, bool ownerOnly, THandle& handle) noexcept {
    const int fd = Uninterrupted([&] {
        return ::openat(FolderFd(folder), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                        CreateMode(ownerOnly));
    });
    if (fd < 0) {
        return LastError();
    }
    handle = fd;
    return kSuccess;
}

TError CreateUnnamed(const TFolder& folder, bool ownerOnly, THandle& handle) noexcept {
    const int fd = Uninterrupted([&] { return OpenUnnamedIn(FolderFd(folder), CreateMode(ownerOnly)); });
    if (fd >= 0) {
        handle = fd;
        return kSuccess;
    }
    if (LacksUnnamedFiles(errno)) {
        handle = kNoHandle;
        return kSuccess;
    }
    return LastError();
}

TError NameUnnamed(THandle handle, const TFolder& folder, const std::string& name) noexcept {
    return ::linkat(AT_FDCWD, ProcessFdPath(Descriptor(handle)).data(), FolderFd(folder), name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0
               ? kSuccess
               : LastError();
}

TError KeepOnClose(THandle) noexcept {
    return kSuccess;
}

bool DeleteOnClose(THandle) noexcept {
    return false;
}

}  // namespace swfconv::file_system
