#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "failures.h"
#include "file_stream.h"
#include "file_stream_system.h"

namespace swfconv {

namespace {

// Large transfers go in pieces the kernel accepts in one call.
constexpr std::int64_t kMaxTransfer = std::int64_t{1} << 30;
// A large write goes to the kernel in pieces of this size, each handed on to the disk at once.
constexpr std::int64_t kWritePiece = std::int64_t{8} << 20;

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string UniqueTemporaryPath(const std::string& targetPath) {
    static std::mt19937_64 generator{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
    const auto slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(8, '0');
    for (char& c : tag) {
        c = kDigits[generator() % (sizeof kDigits - 1)];
    }
    // Hidden, and recognisable as ours if a power cut ever strands one.
    return folder + "." + name + "." + tag + ".swfconv-tmp";
}

#ifdef __linux__
// Starts putting the bytes between begin and end on disk without waiting, so that the fsync
// before the output is renamed finds little left to do. Only a hint: a failing device write still
// surfaces in that fsync.
void StartWriteback(int fd, std::int64_t begin, std::int64_t end) noexcept {
    ::sync_file_range(fd, begin, end - begin, SYNC_FILE_RANGE_WRITE);
}
#else
void StartWriteback(int, std::int64_t, std::int64_t) noexcept {}
#endif

}  // namespace

namespace file_system {

std::int64_t ReadPiece(std::intptr_t handle, void* buffer, std::int64_t count, std::int64_t position) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kMaxTransfer));
    for (;;) {
        const ssize_t got = ::pread(Descriptor(handle), buffer, piece, position);
        if (got >= 0 || errno != EINTR) {
            return got < 0 ? 0 : got;
        }
    }
}

std::int64_t WritePiece(std::intptr_t handle, const void* buffer, std::int64_t count,
                        std::int64_t position) noexcept {
    const auto piece = static_cast<std::size_t>(std::min(count, kWritePiece));
    for (;;) {
        const ssize_t put = ::pwrite(Descriptor(handle), buffer, piece, position);
        if (put > 0) {
            // The disk works on this piece while the next is copied.
            StartWriteback(Descriptor(handle), position, position + put);
            return put;
        }
        if (put == 0 || errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace file_system

TFileStream TFileStream::OpenForReading(const std::string& path) {
    // Read-only: the input is never written, so a write-protected file must still convert.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw EFOpenError(OpenErrorMessage(path, SystemErrorText(errno)));
    }
    TFileStream stream(fd, path);
    // An advisory lock is what POSIX offers for "no sharing"; refuse rather than wait.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        throw EFOpenError(OpenErrorMessage(path, SystemErrorText(errno)));
    }
    return stream;
}

TFileStream TFileStream::CreateTemporaryBeside(const std::string& targetPath) {
    for (int attempt = 0;; ++attempt) {
        std::string temporaryPath = UniqueTemporaryPath(targetPath);
        // Mode 0666 so that the umask decides, exactly as for a plain create.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            return TFileStream(fd, std::move(temporaryPath));
        }
        if (errno != EEXIST || attempt == 100) {
            throw EFCreateError(CreateErrorMessage(targetPath, SystemErrorText(errno)));
        }
    }
}

std::int64_t TFileStream::Size() const {
    struct stat status {};
    if (::fstat(Descriptor(handle_), &status) != 0) {
        return 0;
    }
    return status.st_size;
}

void TFileStream::Flush() {
    if (::fsync(Descriptor(handle_)) != 0) {
        throw EWriteError(kWriteErrorMessage);
    }
}

void TFileStream::Close() {
    if (handle_ == kNoHandle) {
        return;
    }
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    const int result = ::close(Descriptor(std::exchange(handle_, kNoHandle)));
    if (result != 0 && errno != EINTR) {
        throw EWriteError(kWriteErrorMessage);
    }
}

void TFileStream::CloseQuietly() noexcept {
    if (handle_ != kNoHandle) {
        ::close(Descriptor(std::exchange(handle_, kNoHandle)));
    }
}

void ReplaceFileWith(const std::string& temporaryPath, const std::string& targetPath) {
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) {
        throw EFCreateError(CreateErrorMessage(targetPath, SystemErrorText(errno)));
    }
    // The new name must survive a power cut as well as the data it points to.
    const int folder = ::open(FolderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void RemoveFileQuietly(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

}  // namespace swfconv
