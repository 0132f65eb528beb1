#pragma once

#include <string>

#include "file_stream.h"
#include "folder.h"

namespace swfconv {

// Writes the whole of content into target, the open existing file of the output (readable and
// writable), so that target stays itself: its inode, owner, group, further names, access lists,
// attributes and flags, as a plain create that truncates it keeps them. Before target is touched,
// a copy of its old content is made in folder, on disk, with target's access and under a name a
// user can find and tell whose it is (kept_copy.h: targetName, target's name in folder, and the
// time); it stays there until the new content is on disk in target, so that a run cut short at any
// point leaves the old content somewhere. A copy an earlier run left of target is kept, and the
// write refused (RefuseWhereACopyIsLeft). Any failure seen while target is written puts the old
// content back and is raised again; where that fails too, the copy stays and the failure
// (EWriteError) names where it lies and who may read it. Raises EReadError, EWriteError,
// EOutOfMemory, and EFCreateError naming reportedPath where the copy cannot be made.
void WriteInPlace(const file_system::TFolder& folder, TFileStream& content, TFileStream& target,
                  const std::string& targetName, const std::string& reportedPath);

}  // namespace swfconv
