#include "open_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "posix_api.h"

namespace swfconv::file_system {

namespace {

// Large transfers go in pieces the kernel accepts in one call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// A large write goes to the kernel in pieces of this size, each handed on to the disk at once.
constexpr std::int64_t kWritePiece = std::int64_t{8} << 20;

// Starts putting the bytes between begin and end on disk without waiting, so that the fsync
// before the output is renamed finds little left to do. Only a hint: a failing device write still
// surfaces in that fsync.
void StartWriteback(int fd, std::int64_t begin, std::int64_t end) noexcept {
    ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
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

}  // namespace swfconv::file_system
