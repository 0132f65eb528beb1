#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii_case.h"
#include "file_system.h"
#include "posix_api.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces the kernel accepts in one call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// A large write goes to the kernel in pieces of this size, each handed on to the disk at once.
constexpr std::int64_t kWritePiece = std::int64_t{8} << 20;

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

// The folder descriptor for the *at calls.
int FolderFd(const TFolder& folder) {
    return folder.Handle() == kNoHandle ? AT_FDCWD : Descriptor(folder.Handle());
}

// Opens the folder itself for reading, for the calls that cannot take an O_PATH descriptor.
int OpenListing(const TFolder& folder) noexcept {
    return Uninterrupted([&] { return ::openat(FolderFd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

struct TListingCloser {
    void operator()(DIR* listing) const noexcept { ::closedir(listing); }
};

// Starts putting the bytes between begin and end on disk without waiting, so that the fsync
// before the output is renamed finds little left to do. Only a hint: a failing device write still
// surfaces in that fsync.
void StartWriteback(int fd, std::int64_t begin, std::int64_t end) noexcept {
    ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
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

// Hands the status of the open file to take, or gives why it cannot be had.
template <typename Take>
TError WithStatus(THandle handle, Take take) noexcept {
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0) {
        return LastError();
    }
    take(status);
    return kSuccess;
}

// What an open of the input that failed with error met: a socket cannot be opened at all, and the
// kernel's ENXIO ("No such device or address") would not say that it is no file to read; the
// kind of what stands there, asked of the kernel, does.
TError RefusalOfOpen(const std::string& path, TError error) noexcept {
    struct stat status {};
    if (error == ENXIO && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        return kNotARegularFile;
    }
    return error;
}

}  // namespace

const TError kIsAFolder = EISDIR;
const TError kNotAFile = EINVAL;
const TError kTooManyLinks = ELOOP;
const std::string_view kFolderDelimiters = "/";
const std::string_view kTemporaryPrefix = ".";

std::string ErrorText(TError error) {
    return std::strerror(static_cast<int>(error));
}

bool IsNameTaken(TError error) noexcept {
    return error == EEXIST;
}

bool IsRenameRefused(TError error) noexcept {
    // A sticky folder's answer to a rename onto a file that is neither the process's nor the
    // folder owner's; a folder or file marked immutable or append-only gives it too.
    return error == EPERM || error == EACCES;
}

bool IsHeldByAnotherProgram(TError error) noexcept {
    // The lock's refusal, and an open refused for another program's lease: "Resource temporarily
    // unavailable" tells a user neither.
    return error == EWOULDBLOCK;
}

std::int64_t ReadPiece(THandle handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kMaxTransfer));
    return Uninterrupted([&] { return ::pread(Descriptor(handle), buffer, piece, position); });
}

std::int64_t WritePiece(THandle handle, const void* buffer, std::int64_t count, std::int64_t position,
                        TError& error) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kWritePiece));
    const ssize_t put = Uninterrupted([&] { return ::pwrite(Descriptor(handle), buffer, piece, position); });
    if (put < 0) {
        error = LastError();
    } else if (put > 0) {
        // The disk works on this piece while the next is copied.
        StartWriteback(Descriptor(handle), position, position + put);
    }
    return put;
}

TError SizeOf(THandle handle, std::int64_t& size) noexcept {
    return WithStatus(handle, [&](const struct stat& status) { size = status.st_size; });
}

TError Truncate(THandle handle, std::int64_t size) noexcept {
    return Uninterrupted([&] { return ::ftruncate(Descriptor(handle), size); }) == 0 ? kSuccess : LastError();
}

TError IsSameFile(THandle a, THandle b, bool& same) noexcept {
    struct stat first {};
    struct stat second {};
    if (::fstat(Descriptor(a), &first) != 0 || ::fstat(Descriptor(b), &second) != 0) {
        return LastError();
    }
    same = first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return kSuccess;
}

TError LinkCountOf(THandle handle, std::uint64_t& links) noexcept {
    return WithStatus(handle, [&](const struct stat& status) { links = status.st_nlink; });
}

TError Sync(THandle handle) noexcept {
    return Uninterrupted([&] { return ::fsync(Descriptor(handle)); }) == 0 ? kSuccess : LastError();
}

TError Close(THandle handle) noexcept {
    // Not retried on EINTR: on Linux the descriptor is gone either way, and the data has been
    // synced before any close whose failure matters.
    if (::close(Descriptor(handle)) != 0 && errno != EINTR) {
        return LastError();
    }
    return kSuccess;
}

TError OpenForReading(const std::string& path, THandle& handle) noexcept {
    // Read-only: the input is never written, so a write-protected file must still convert.
    // Non-blocking, so that a FIFO without a writer cannot hold the program in open().
    const int fd = Uninterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        return RefusalOfOpen(path, LastError());
    }
    struct stat status {};
    TError refusal = kSuccess;
    if (::fstat(fd, &status) != 0) {
        refusal = LastError();
    } else if (S_ISDIR(status.st_mode)) {
        refusal = kIsAFolder;
    } else if (!S_ISREG(status.st_mode)) {
        refusal = kNotARegularFile;
    } else if (Uninterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 && errno == EWOULDBLOCK) {
        // Only a lock held by another process refuses the input. A file system that cannot lock a
        // read-only descriptor exclusively (NFS: EBADF; others: ENOLCK, EOPNOTSUPP) must not make
        // every file on it unusable; an advisory lock is all POSIX offers there anyway.
        refusal = LastError();
    }
    if (refusal != kSuccess) {
        ::close(fd);
        return refusal;
    }
    handle = fd;
    return kSuccess;
}

TError OpenFolder(const TFolder* base, const std::string& path, TFolder& folder) {
    // O_PATH: walking to a folder needs no right to list it, and the kernel applies its own checks
    // to every symbolic link on the way, as it would for a plain create.
    const bool absolute = !path.empty() && path.front() == '/';
    const int from = absolute || base == nullptr ? AT_FDCWD : FolderFd(*base);
    const int fd = Uninterrupted(
        [&] { return ::openat(from, path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return LastError();
    }
    folder = TFolder(fd, absolute || base == nullptr ? path : base->Path() + path);
    return kSuccess;
}

TError InspectEntry(const TFolder& folder, const std::string& name, TEntryKind& kind) noexcept {
    struct stat status {};
    if (::fstatat(FolderFd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            kind = ekMissing;
            return kSuccess;
        }
        return LastError();
    }
    kind = S_ISREG(status.st_mode)   ? ekFile
           : S_ISDIR(status.st_mode) ? ekFolder
           : S_ISLNK(status.st_mode) ? ekLink
                                     : ekOther;
    return kSuccess;
}

TError FollowLink(const TFolder& folder, const std::string& name, std::string& text) {
    // The kernel walks the chain from here as a plain create would, refusing a link that
    // protected_symlinks keeps it from following (EACCES, for root too). Only a chain that ends in
    // a missing name is walked on by hand, to create that name as the plain create would.
    const int probe = Uninterrupted([&] { return ::openat(FolderFd(folder), name.c_str(), O_PATH | O_CLOEXEC); });
    if (probe >= 0) {
        ::close(probe);
    } else if (errno != ENOENT) {
        return LastError();
    }
    for (std::size_t capacity = 256;; capacity *= 2) {
        text.resize(capacity);
        const ssize_t length = ::readlinkat(FolderFd(folder), name.c_str(), text.data(), capacity);
        if (length < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(length) < capacity) {
            text.resize(static_cast<std::size_t>(length));
            return kSuccess;
        }
    }
}

TError OpenExisting(const TFolder& folder, const std::string& name, THandle& handle, TError& readRefusal) noexcept {
    // O_CREAT, so that the kernel applies protected_regular as it would to a plain create; without
    // O_TRUNC, so that nothing of the file changes. For reading as well where the user may: a file
    // written in place keeps its old content until the new one is complete.
    const auto open = [&](int access) {
        return Uninterrupted([&] {
            return ::openat(FolderFd(folder), name.c_str(),
                            access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        });
    };
    readRefusal = kSuccess;
    int fd = open(O_RDWR);
    if (fd < 0 && errno == EACCES) {
        readRefusal = EACCES;
        fd = open(O_WRONLY);
    }
    if (fd < 0) {
        return LastError();
    }
    struct stat status {};
    TError refusal = kSuccess;
    if (::fstat(fd, &status) != 0) {
        refusal = LastError();
    } else if (!S_ISREG(status.st_mode)) {
        // Swapped for something else since it was inspected.
        refusal = S_ISDIR(status.st_mode) ? kIsAFolder : kNotAFile;
    }
    if (refusal != kSuccess) {
        ::close(fd);
        return refusal;
    }
    handle = fd;
    return kSuccess;
}

std::string StoredSpelling(const TFolder& folder, const std::string& name, THandle existing) {
    struct stat status {};
    const int listingFd = OpenListing(folder);
    if (listingFd < 0) {
        return name;
    }
    const std::unique_ptr<DIR, TListingCloser> listing(::fdopendir(listingFd));
    if (listing == nullptr) {
        ::close(listingFd);
        return name;
    }
    if (::fstat(Descriptor(existing), &status) != 0) {
        return name;
    }
    const auto sameLetters = [&name](std::string_view entry) {
        return std::ranges::equal(entry, name, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    };
    // The entry whose letters match but for ASCII case; else, for a spelling that differs beyond
    // ASCII, the one entry of the same file by inode number (which FUSE file systems do not keep
    // from one spelling to the next, but ext4's case-insensitive folders and ntfs-3g do).
    std::vector<std::string> byLetters;
    std::vector<std::string> byInode;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName == name) {
            return name;
        }
        if (sameLetters(entryName)) {
            byLetters.emplace_back(entryName);
        } else if (entry->d_ino == status.st_ino) {
            byInode.emplace_back(entryName);
        }
    }
    if (byLetters.size() == 1) {
        return byLetters.front();
    }
    return byLetters.empty() && byInode.size() == 1 ? byInode.front() : name;
}

TError NamesStartingWith(const TFolder& folder, const std::string& prefix, std::vector<std::string>& names) {
    const int listingFd = OpenListing(folder);
    if (listingFd < 0) {
        return LastError();
    }
    const std::unique_ptr<DIR, TListingCloser> listing(::fdopendir(listingFd));
    if (listing == nullptr) {
        const TError error = LastError();
        ::close(listingFd);
        return error;
    }
    for (;;) {
        // Only errno tells a failed read of the listing from its end.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            return errno == 0 ? kSuccess : LastError();
        }
        if (std::string_view(entry->d_name).starts_with(prefix)) {
            names.emplace_back(entry->d_name);
        }
    }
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
