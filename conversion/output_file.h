#pragma once

#include <string>

#include "file_stream.h"

namespace swfconv {

// The file a conversion writes. Everything goes to a temporary file beside the file it will
// replace; only Commit puts it under the target's name. Until then a file of that name stays as it
// was, and a TOutputFile destroyed uncommitted leaves nothing behind. Where a user can tell, it
// behaves as a plain create of the target would: a symbolic link is written through (the file it
// names is replaced, the link stays), and a replaced file keeps its owner, permissions, access
// control list, extended attributes and the spelling of its name.
class TOutputFile {
public:
    // Refuses, before anything is written, what a plain create would refuse: a file the user may
    // not write, a folder or anything else but a file under the name, a folder that is missing or
    // closed to the user; and a replaced file whose access control list, or an extended attribute
    // the process may set, the new file cannot get. Raises EFCreateError naming targetPath.
    explicit TOutputFile(std::string targetPath);

    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TStream& Stream() noexcept { return temporary_.stream; }
    const std::string& TargetPath() const noexcept { return targetPath_; }

    // Flushes to disk, closes and replaces the target. Raises EWriteError or EFCreateError; the
    // temporary is removed on failure as well. Where it cannot be removed, or the replacement failed
    // half-way so that it is the only copy of the finished file, it stays and the message says where
    // it lies (and where the replaced file lies, if that has another name now).
    void Commit();

private:
    // The temporary, closed and deleted on destruction unless it was kept.
    struct TTemporary {
        TFileStream stream{file_system::kNoHandle};
        // Empty while the file has no name.
        std::string path;
        bool kept = false;
        TTemporary() = default;
        TTemporary(const TTemporary&) = delete;
        TTemporary& operator=(const TTemporary&) = delete;
        ~TTemporary();
    };

    std::string targetPath_;
    // The file that is written: the target with its symbolic links followed.
    std::string finalPath_;
    bool replacesFile_ = false;
    TTemporary temporary_;
};

}  // namespace swfconv
