#pragma once

#include <string>

#include "file_stream.h"
#include "file_system.h"
#include "folder.h"

// The walk to where a plain create of a path would write, in one place: a step at a time, each
// asked of the system (folder.h) relative to the folder the step before reached, as systemd's
// chase() walks a path. Internal to the core.
namespace swfconv {

// Where a plain create of a target would write: the folder, and the name there.
struct TResolvedTarget {
    file_system::TFolder folder;
    std::string name;
    // The existing file, open; closed where the name is free.
    TFileStream existing{file_system::kNoHandle};
    file_system::TError readRefusal = file_system::kSuccess;
};

// Walks to where a plain create of targetPath would write, link by link, each step relative to the
// folder the last one reached and checked by the system as that create's own walk would be;
// refuses what it would refuse, with EFCreateError naming targetPath.
TResolvedTarget ResolveTarget(const std::string& targetPath);

// Raises EFCreateError naming targetPath with the system's text for error: the refusal of the walk,
// and of everything else a plain create of targetPath would refuse.
[[noreturn]] void RefuseCreate(const std::string& targetPath, file_system::TError error);

}  // namespace swfconv
