#pragma once

#include <string>

#include "file_system.h"
#include "folder.h"

// The move of the finished temporary under the target's name, onto a free name or in place of the
// file there, and the clean-up around it.
namespace swfconv::file_system {

// True for the error of a Replace that the folder refused where writing into the existing file is
// still allowed (a sticky folder keeps others from renaming onto a file that is not theirs).
bool IsRenameRefused(TError error) noexcept;

// Where a Replace or MoveToFreeName that failed half-way left the files, where targetName may no
// longer hold the file it held before the call.
struct TLeftFiles {
    // The finished file must stay where it is, at temporaryName unless finishedPath says otherwise:
    // it is the only copy.
    bool finished = false;
    // The path the replaced file has now, where it is no longer at targetName; empty otherwise.
    std::string replaced;
    // The path the finished file has now, where it was moved from temporaryName but its place could
    // not be confirmed; empty otherwise.
    std::string finishedPath;
};

// Moves the file temporaryName in folder to targetName there, which no file has, durably. temporary
// is its open handle. A platform that must close it first does, and leaves kNoHandle in it. On
// failure targetName is free, or left says where the file is.
TError MoveToFreeName(const TFolder& folder, THandle& temporary, const std::string& temporaryName,
                      const std::string& targetName, TLeftFiles& left) noexcept;
// Moves the file temporaryName in folder onto targetName there, durably, in place of the file
// there. existing is that file's open handle (from OpenExisting), whose attributes and access
// rights then stay where the platform keeps them apart from the content. temporary is the moved
// file's open handle. A platform that must close either handle first does, and leaves kNoHandle in
// it. On failure targetName holds the file it held before, or left says where the files are.
TError Replace(const TFolder& folder, THandle& temporary, const std::string& temporaryName, THandle& existing,
               const std::string& targetName, TLeftFiles& left) noexcept;
// Deletes the file name in folder; success where it is not there.
TError Remove(const TFolder& folder, const std::string& name) noexcept;
// Puts the folder's entries on disk, where the system lets it; a failure is not reported: it can
// only come once the file is complete.
void SyncFolder(const TFolder& folder) noexcept;

}  // namespace swfconv::file_system
