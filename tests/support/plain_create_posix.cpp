/*
 * Creates the file with plain POSIX calls in the constructor and keeps any error until Write,
 * which turns the result into the text a run's outcome is compared with.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plain_create.h"
#include "scripted_desktop.h"

namespace swfconv::test {

struct TPlainCreate::TOpenFile {
    int fd = -1;
    int error = 0;
};

TPlainCreate::TPlainCreate(const std::filesystem::path& path) : file_(std::make_unique<TOpenFile>()) {
    file_->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    file_->error = errno;
}

TPlainCreate::~TPlainCreate() {
    if (file_->fd >= 0) {
        ::close(file_->fd);
    }
}

std::string TPlainCreate::Write(const Bytes& bytes) {
    if (file_->fd < 0) {
        return std::strerror(file_->error);
    }
    const bool written = ::write(file_->fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closed even after a failed or short write; some file systems report write errors only here.
    const bool closed = ::close(file_->fd) == 0;
    file_->fd = -1;
    return closed && written ? kConverted : "write failed";
}

}  // namespace swfconv::test
