#pragma once

#include <string>

#include "file_stream.h"

namespace swfconv {

// The file a conversion writes. Everything goes to a temporary file beside the target; only
// Commit moves it onto the target's name. Until then a file of that name stays as it was, and a
// TOutputFile that is destroyed uncommitted deletes its temporary.
class TOutputFile {
public:
    // Raises EFCreateError naming targetPath.
    explicit TOutputFile(std::string targetPath);
    ~TOutputFile();

    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TStream& Stream() noexcept { return temporary_; }
    const std::string& TargetPath() const noexcept { return targetPath_; }

    // Flushes to disk, closes and replaces the target. Raises EWriteError or EFCreateError; the
    // temporary is removed on failure as well.
    void Commit();

private:
    std::string targetPath_;
    TFileStream temporary_;
    bool committed_ = false;
};

}  // namespace swfconv
