#pragma once

// The facility the run's output stands in for, and so the oracle of every twin suite: a plain create
// of the output. POSIX: open with O_CREAT and O_TRUNC, mode 0666 less the umask, then one write.
// Win32: CreateFileW with CREATE_ALWAYS, normal attributes and no sharing, then one write.

#include <filesystem>
#include <memory>
#include <string>

#include "bytes.h"

namespace swfconv::test {

// A plain create of path, made by the constructor and held open until Write or the end.
class TPlainCreate {
public:
    explicit TPlainCreate(const std::filesystem::path& path);
    ~TPlainCreate();
    TPlainCreate(const TPlainCreate&) = delete;
    TPlainCreate& operator=(const TPlainCreate&) = delete;

    // Writes bytes and closes the file: kConverted (scripted_desktop.h), or the system's text for
    // why the create failed, or "write failed".
    std::string Write(const Bytes& bytes);

private:
    struct TOpenFile;
    std::unique_ptr<TOpenFile> file_;
};

// Both in one: what a plain create of path writing bytes meets.
inline std::string PlainCreate(const std::filesystem::path& path, const Bytes& bytes) {
    return TPlainCreate(path).Write(bytes);
}

}  // namespace swfconv::test
