#include "output_file.h"

#include <utility>

#include "carried_metadata.h"
#include "failures.h"
#include "in_place_write.h"
#include "kept_copy.h"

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

// What a failure report adds where the files could not be put back as they were: where they are.
std::string LeftFilesText(const std::string& temporaryPath, const file_system::TLeftFiles& left) {
    if (!left.finished) {
        return {};
    }
    std::string text =
        ". Die fertige Datei liegt unter \"" + (left.finishedPath.empty() ? temporaryPath : left.finishedPath) + "\"";
    if (!left.replaced.empty()) {
        text += ", die bisherige unter \"" + left.replaced + "\"";
    }
    return text;
}

// Where a plain create of a target would write: the folder, and the name there.
struct TResolvedTarget {
    TFolder folder;
    std::string name;
    // The existing file, open; closed where the name is free.
    TFileStream existing{file_system::kNoHandle};
    TError readRefusal = file_system::kSuccess;
};

// Walks to where a plain create of targetPath would write, link by link, each step relative to the
// folder the last one reached and checked by the system as that create's own walk would be;
// refuses what it would refuse.
TResolvedTarget ResolveTarget(const std::string& targetPath) {
    const auto refuse = [&targetPath](TError error) { return EFCreateError(CreateFailure(targetPath, error)); };
    TResolvedTarget target;
    const std::string folderPath = FolderOf(targetPath);
    if (const TError error = file_system::OpenFolder(nullptr, folderPath, target.folder)) {
        throw refuse(error);
    }
    target.name = targetPath.substr(folderPath.size());
    for (int links = 0;; ++links) {
        // A link whose text ends in a delimiter names a folder.
        if (target.name.empty()) {
            throw refuse(file_system::kIsAFolder);
        }
        file_system::TEntryKind kind = file_system::ekMissing;
        if (const TError error = file_system::InspectEntry(target.folder, target.name, kind)) {
            throw refuse(error);
        }
        switch (kind) {
            case file_system::ekMissing:
                return target;
            case file_system::ekFile: {
                file_system::THandle handle = file_system::kNoHandle;
                if (const TError error =
                        file_system::OpenExisting(target.folder, target.name, handle, target.readRefusal)) {
                    throw refuse(error);
                }
                target.existing = TFileStream(handle);
                return target;
            }
            case file_system::ekFolder:
                throw refuse(file_system::kIsAFolder);
            case file_system::ekOther:
                throw refuse(file_system::kNotAFile);
            case file_system::ekLink: {
                if (links == kMaxLinks) {
                    throw refuse(file_system::kTooManyLinks);
                }
                std::string text;
                if (const TError error = file_system::FollowLink(target.folder, target.name, text)) {
                    throw refuse(error);
                }
                const std::string linkFolder = FolderOf(text);
                if (!linkFolder.empty()) {
                    TFolder next;
                    if (const TError error = file_system::OpenFolder(&target.folder, linkFolder, next)) {
                        throw refuse(error);
                    }
                    target.folder = std::move(next);
                }
                target.name = text.substr(linkFolder.size());
                break;
            }
        }
    }
}

}  // namespace

TOutputFile::TOutputFile(std::string targetPath, file_system::THandle input) : targetPath_(std::move(targetPath)) {
    TResolvedTarget target = ResolveTarget(targetPath_);
    folder_ = std::move(target.folder);
    targetName_ = std::move(target.name);
    existing_ = std::move(target.existing);
    readRefusal_ = target.readRefusal;
    replacesFile_ = existing_.Handle() != file_system::kNoHandle;
    const auto refuse = [this](TError error) { return EFCreateError(CreateFailure(targetPath_, error)); };
    if (replacesFile_ && input != file_system::kNoHandle) {
        // A link or a second name of the input under the output's name: replacing it, in place or
        // by a rename, would destroy the movie being converted.
        bool same = false;
        if (const TError error = file_system::IsSameFile(existing_.Handle(), input, same)) {
            throw refuse(error);
        }
        if (same) {
            throw EFCreateError(CreateErrorMessage(targetPath_, kOutputIsTheInputText));
        }
    }
    if (replacesFile_) {
        // The rename must not respell a name that a case-insensitive file system matched.
        targetName_ = file_system::StoredSpelling(folder_, targetName_, existing_.Handle());
        // Another name of the file would keep the old content after a rename.
        std::uint64_t links = 1;
        if (const TError error = file_system::LinkCountOf(existing_.Handle(), links)) {
            throw refuse(error);
        }
        writeInPlace_ = links > 1;
    }
    // Owner-only where it replaces a file: others get the old file's access only once the rest of
    // its metadata is in place. A new output gets what a plain create gives.
    temporary_ = std::make_unique<TTemporaryFile>(folder_, replacesFile_, kNewContentNaming, targetPath_);
    if (replacesFile_ && !writeInPlace_) {
        bool kept = true;
        if (const TError error =
                carried_metadata::TakeMetadataFrom(existing_.Handle(), temporary_->Stream().Handle(), kept)) {
            throw refuse(error);
        }
        writeInPlace_ = !kept;
    }
    if (writeInPlace_) {
        RefuseWhatCannotBeWrittenInPlace();
    }
}

void TOutputFile::RefuseWhatCannotBeWrittenInPlace() const {
    if (readRefusal_ != file_system::kSuccess) {
        // Written in place, the old content must be read first to be kept.
        throw EFCreateError(CreateFailure(targetPath_, readRefusal_));
    }
    // Refused before the conversion's work, not after it.
    RefuseWhereACopyIsLeft(folder_, targetName_, targetPath_);
}

void TOutputFile::Commit() {
    TFileStream& content = temporary_->Stream();
    content.Flush();
    if (!writeInPlace_) {
        // From here the temporary outlives a killed run (on Windows its mark comes off just before
        // the move): a failure below removes it, or names it where it cannot.
        temporary_->GiveName();
        file_system::THandle handle = content.Release();
        file_system::THandle existing = existing_.Release();
        file_system::TLeftFiles left;
        const TError error = file_system::Replace(folder_, handle, temporary_->Name(), existing, targetName_, left);
        content = TFileStream(handle);
        existing_ = TFileStream(existing);
        if (error == file_system::kSuccess) {
            temporary_->Keep();
            return;
        }
        if (left.finished || !replacesFile_ || !file_system::IsRenameRefused(error) ||
            readRefusal_ != file_system::kSuccess) {
            // Removed only where the target still holds what it held: otherwise it is the only copy.
            if (left.finished || temporary_->Remove() != file_system::kSuccess) {
                temporary_->Keep();
                left.finished = true;
            }
            throw EFCreateError(CreateErrorMessage(
                targetPath_, file_system::ErrorText(error) + LeftFilesText(temporary_->Path(), left)));
        }
        // A sticky folder keeps the process from renaming onto a file that it may still write.
        if (existing_.Handle() == file_system::kNoHandle) {
            file_system::THandle reopened = file_system::kNoHandle;
            if (const TError openError = file_system::OpenExisting(folder_, targetName_, reopened, readRefusal_)) {
                throw EFCreateError(CreateFailure(targetPath_, openError));
            }
            existing_ = TFileStream(reopened);
            if (readRefusal_ != file_system::kSuccess) {
                throw EFCreateError(CreateFailure(targetPath_, readRefusal_));
            }
        }
    }
    WriteInPlace(folder_, content, existing_, targetName_, targetPath_);
}

}  // namespace swfconv
