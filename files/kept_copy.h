#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "folder.h"
#include "temporary_file.h"

namespace swfconv {

// The copy of a file's old content that a write in place keeps beside the file until the new
// content is on disk in it. Its name is the file's own name, the marker and the local time of the
// run: "film_comp.swf.swfconv-Sicherung-20270104-135501.swf", so that a user who finds one knows
// which file it belongs to and, of two, which is older. A file name too long for that is cut, at a
// character's boundary, so that the copy's name stays within the 255 bytes (Windows: UTF-16 units,
// never more than the bytes) a name may have.
inline constexpr const char kKeptCopyMarker[] = ".swfconv-Sicherung-";
inline constexpr std::size_t kMaxNameBytes = 255;

// The naming of the copy of the file targetName made at now (local time).
TTemporaryNaming KeptCopyNaming(const std::string& targetName, std::time_t now);

// The copies of the file targetName that earlier runs left in folder, by the name KeptCopyNaming
// gives them, oldest first. Raises EFCreateError naming reportedPath where the folder cannot be
// listed: whether one is there must be known.
std::vector<std::string> EarlierCopies(const file_system::TFolder& folder, const std::string& targetName,
                                       const std::string& reportedPath);

// Refuses, with EFCreateError naming reportedPath and the copy, to write targetName in place where
// an earlier run left a copy of it: the file may hold that run's half-written mix, which a new copy
// would keep as if it were the old content, and the copy must stay where it is, named.
void RefuseWhereACopyIsLeft(const file_system::TFolder& folder, const std::string& targetName,
                            const std::string& reportedPath);

}  // namespace swfconv
