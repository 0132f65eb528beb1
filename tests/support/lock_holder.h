#pragma once

// Another process holding an exclusive lock (flock) on a file, as another program working on it
// would, until released. POSIX only.

#include <filesystem>

#include "child_process.h"

namespace swfconv::test {

class TLockHolder {
public:
    // Returns once the other process holds the lock. Raises std::runtime_error where it cannot open
    // the file or take the lock.
    explicit TLockHolder(const std::filesystem::path& path);
    // Releases the lock, if still held.
    ~TLockHolder();
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;

    // Ends the other process, and with it the lock.
    void Release() noexcept;

private:
    TChildProcess holder_;
    int releaseFd_ = -1;
};

}  // namespace swfconv::test
