#include "path_resolver.h"

#include <utility>

#include "failures.h"

namespace swfconv {

namespace {

using file_system::FolderOf;
using file_system::TError;
using file_system::TFolder;

// As many links as Linux follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

std::string CreateFailure(const std::string& targetPath, TError error) {
    return CreateErrorMessage(targetPath, file_system::ErrorText(error));
}

// Opens the file a walk ended at, as a plain create would open it.
void OpenEndOfWalk(const std::string& targetPath, TResolvedTarget& target) {
    file_system::THandle handle = file_system::kNoHandle;
    if (const TError error = file_system::OpenExisting(target.folder, target.name, handle, target.readRefusal)) {
        RefuseCreate(targetPath, error);
    }
    target.existing = TFileStream(handle);
}

// Follows the link the walk stands at one step: into the folder its text names, relative to the
// folder the link is in, and on to the name there.
void FollowOneLink(const std::string& targetPath, TResolvedTarget& target) {
    std::string text;
    if (const TError error = file_system::FollowLink(target.folder, target.name, text)) {
        RefuseCreate(targetPath, error);
    }
    const std::string linkFolder = FolderOf(text);
    if (!linkFolder.empty()) {
        TFolder next;
        if (const TError error = file_system::OpenFolder(&target.folder, linkFolder, next)) {
            RefuseCreate(targetPath, error);
        }
        target.folder = std::move(next);
    }
    target.name = text.substr(linkFolder.size());
}

// What the entry the walk stands at is: missing, a file or a link; refused where a plain create
// would not write there.
file_system::TEntryKind KindOfStep(const std::string& targetPath, const TResolvedTarget& target) {
    // A link whose text ends in a delimiter names a folder.
    if (target.name.empty()) {
        RefuseCreate(targetPath, file_system::kIsAFolder);
    }
    file_system::TEntryKind kind = file_system::ekMissing;
    if (const TError error = file_system::InspectEntry(target.folder, target.name, kind)) {
        RefuseCreate(targetPath, error);
    }
    if (kind == file_system::ekFolder) {
        RefuseCreate(targetPath, file_system::kIsAFolder);
    }
    if (kind == file_system::ekOther) {
        RefuseCreate(targetPath, file_system::kNotAFile);
    }
    return kind;
}

}  // namespace

[[noreturn]] void RefuseCreate(const std::string& targetPath, TError error) {
    throw EFCreateError(CreateFailure(targetPath, error));
}

TResolvedTarget ResolveTarget(const std::string& targetPath) {
    TResolvedTarget target;
    const std::string folderPath = FolderOf(targetPath);
    if (const TError error = file_system::OpenFolder(nullptr, folderPath, target.folder)) {
        RefuseCreate(targetPath, error);
    }
    target.name = targetPath.substr(folderPath.size());
    for (int links = 0;; ++links) {
        const file_system::TEntryKind kind = KindOfStep(targetPath, target);
        if (kind == file_system::ekMissing) {
            return target;
        }
        if (kind == file_system::ekFile) {
            OpenEndOfWalk(targetPath, target);
            return target;
        }
        if (links == kMaxLinks) {
            RefuseCreate(targetPath, file_system::kTooManyLinks);
        }
        FollowOneLink(targetPath, target);
    }
}

}  // namespace swfconv
