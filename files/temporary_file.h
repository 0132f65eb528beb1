#pragma once

#include <string>
#include <string_view>

#include "file_stream.h"
#include "folder.h"

namespace swfconv {

// How the temporaries of one kind are named: prefix, a middle, suffix. Of a length fixed for the
// kind (or bounded), so that the name never makes a legal output name fail.
struct TTemporaryNaming {
    std::string prefix;
    std::string suffix;
    // The middle: eight random characters where empty; else this, followed by "-2", "-3", ... where
    // the name is taken.
    std::string tag;
};

// The new content until it is in place: hidden where the platform hides such names.
extern const TTemporaryNaming kNewContentNaming;

// A file of its own in a folder held open, closed and removed on destruction unless kept.
class TTemporaryFile {
public:
    // Creates an empty file in folder (which must outlive it) for reading and writing: without a
    // name where the file system offers such files, so that nothing is left when the process dies;
    // elsewhere under a fresh name as naming gives (on Windows marked to go with the process too). Owner-only where
    // ownerOnly, else with the permissions a plain create would give it. Raises EFCreateError naming reportedPath.
    TTemporaryFile(const file_system::TFolder& folder, bool ownerOnly, const TTemporaryNaming& naming,
                   const std::string& reportedPath);
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile();

    TFileStream& Stream() noexcept { return stream_; }
    // Empty while the file has no name.
    const std::string& Name() const noexcept { return name_; }
    // The path of the file as a user finds it.
    std::string Path() const { return folder_.Path() + name_; }

    // Gives a file without a name a fresh one as its naming gives; a named file keeps its own. From
    // then on the file outlives the process (on Windows its delete mark comes off). Raises
    // EFCreateError naming the reported path.
    void GiveName();
    // From now on the file stays where it is when this is destroyed.
    void Keep() noexcept { kept_ = true; }
    // Closes the file and deletes it now; success where it is gone. Either way it is no business of
    // the destructor's any more: a file that could not be deleted stays.
    file_system::TError Remove() noexcept;

private:
    const file_system::TFolder& folder_;
    const TTemporaryNaming naming_;
    const std::string reportedPath_;
    TFileStream stream_{file_system::kNoHandle};
    std::string name_;
    bool kept_ = false;
};

}  // namespace swfconv
