/*
 * Forks a child that takes the lock and answers "y" or "n" on its report descriptor, then blocks
 * reading a pipe. Closing the parent's write end of that pipe ends the child and so frees the
 * lock.
 */
#include "lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace swfconv::test {

TLockHolder::TLockHolder(const std::filesystem::path& path) {
    int release[2];
    if (::pipe2(release, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    }
    const std::string name = path.string();
    // The child must close its inherited write end, or its read below would never see the end of
    // the pipe.
    holder_ = StartChild([&name, readEnd = release[0], writeEnd = release[1]](int reportFd) {
        ::close(writeEnd);
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            Report(reportFd, std::string("n") + std::strerror(errno));
            return 1;
        }
        Report(reportFd, "y");
        // Held until the other end closes: released, or the test ended.
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(readEnd, &byte, 1);
        return 0;
    });
    ::close(release[0]);
    releaseFd_ = release[1];
    char answer = 'n';
    if (::read(holder_.reportFd, &answer, 1) != 1 || answer != 'y') {
        // The destructor does not run when a constructor throws, so the pipe and the child are
        // cleaned up here.
        Release();
        throw std::runtime_error("another process could not lock " + name);
    }
}

TLockHolder::~TLockHolder() {
    Release();
}

void TLockHolder::Release() noexcept {
    if (releaseFd_ < 0) {
        return;
    }
    ::close(releaseFd_);
    // Marks the lock as released, so a second call, such as the destructor's, does nothing.
    releaseFd_ = -1;
    try {
        WaitForChild(holder_);
    } catch (const std::runtime_error&) {
        // Ended already: nothing holds the lock.
    }
}

}  // namespace swfconv::test
