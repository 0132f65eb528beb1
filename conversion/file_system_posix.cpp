#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_system.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces the kernel accepts in one call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// A large write goes to the kernel in pieces of this size, each handed on to the disk at once.
constexpr std::int64_t kWritePiece = std::int64_t{8} << 20;

int Descriptor(THandle handle) {
    return static_cast<int>(handle);
}

TError LastError() {
    return static_cast<TError>(errno);
}

// Repeats a call that a signal interrupted; gives its result otherwise.
template <typename Call>
auto Uninterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// The name under which the kernel lets a descriptor's file be linked into a folder.
std::array<char, 32> ProcessFdPath(int fd) noexcept {
    std::array<char, 32> path{};
    std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
    return path;
}

#ifdef __linux__
// Starts putting the bytes between begin and end on disk without waiting, so that the fsync
// before the output is renamed finds little left to do. Only a hint: a failing device write still
// surfaces in that fsync.
void StartWriteback(int fd, std::int64_t begin, std::int64_t end) noexcept {
    ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
}

// An unnamed file in folder (ext4, xfs, btrfs, tmpfs, ...), or -1 with errno set. It gets its name
// later through /proc, so where /proc will not show the descriptor (not mounted, or a process that
// gave up root and is no longer dumpable) there is none to be had.
int OpenUnnamedIn(const std::string& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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
#else
void StartWriteback(int, std::int64_t, std::int64_t) noexcept {}

int OpenUnnamedIn(const std::string&) noexcept {
    errno = EOPNOTSUPP;
    return -1;
}

bool LacksUnnamedFiles(int error) noexcept {
    return error == EOPNOTSUPP;
}
#endif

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
    struct stat status {};
    if (::fstat(Descriptor(handle), &status) != 0) {
        return LastError();
    }
    size = status.st_size;
    return kSuccess;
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
        return LastError();
    }
    struct stat status {};
    TError refusal = kSuccess;
    if (::fstat(fd, &status) != 0) {
        refusal = LastError();
    } else if (S_ISDIR(status.st_mode)) {
        refusal = kIsAFolder;
    } else if (!S_ISREG(status.st_mode)) {
        refusal = kNotAFile;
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

TError InspectEntry(const std::string& path, TEntryKind& kind) noexcept {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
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

TError FollowLink(const std::string& path, std::string& next) {
    std::string text;
    for (std::size_t capacity = 256;; capacity *= 2) {
        text.resize(capacity);
        const ssize_t length = ::readlink(path.c_str(), text.data(), capacity);
        if (length < 0) {
            return LastError();
        }
        if (static_cast<std::size_t>(length) < capacity) {
            text.resize(static_cast<std::size_t>(length));
            break;
        }
    }
    // A relative text names an entry of the link's own folder.
    next = !text.empty() && text.front() == '/' ? text : FolderOf(path) + text;
    return kSuccess;
}

TError CheckMayWrite(const std::string& path) noexcept {
    // The effective ids decide, as they would for an open: root may write a read-only file.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? kSuccess : LastError();
}

TError CreateNew(const std::string& path, THandle& handle) noexcept {
    // Mode 0666 so that the umask decides, exactly as for a plain create.
    const int fd =
        Uninterrupted([&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666); });
    if (fd < 0) {
        return LastError();
    }
    handle = fd;
    return kSuccess;
}

TError CreateUnnamed(const std::string& folder, THandle& handle) noexcept {
    const int fd = Uninterrupted([&] { return OpenUnnamedIn(folder.empty() ? std::string(".") : folder); });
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

TError NameUnnamed(THandle handle, const std::string& path) noexcept {
    return ::linkat(AT_FDCWD, ProcessFdPath(Descriptor(handle)).data(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? kSuccess
               : LastError();
}

TError KeepOnClose(THandle) noexcept {
    return kSuccess;
}

TError Replace(const std::string& temporaryPath, const std::string& targetPath, bool, TLeftFiles&) noexcept {
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        return LastError();
    }
    // The new name must survive a power cut as well as the data it points to. A failure here is not
    // reported: the complete file is already in place and the old one gone, so nothing is left to
    // keep, and a report could only claim the conversion failed when it did not.
    const std::string folder = FolderOf(targetPath);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        Uninterrupted([&] { return ::fsync(fd); });
        ::close(fd);
    }
    return kSuccess;
}

TError Remove(const std::string& path) noexcept {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? kSuccess : LastError();
}

}  // namespace swfconv::file_system
