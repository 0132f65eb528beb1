#include "output_file.h"

#include <utility>

#include "carried_metadata.h"
#include "failures.h"
#include "in_place_write.h"
#include "kept_copy.h"
#include "open_file.h"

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

[[noreturn]] void RefuseCreate(const std::string& targetPath, TError error) {
    throw EFCreateError(CreateFailure(targetPath, error));
}

// Where a plain create of a target would write: the folder, and the name there.
struct TResolvedTarget {
    TFolder folder;
    std::string name;
    // The existing file, open; closed where the name is free.
    TFileStream existing{file_system::kNoHandle};
    TError readRefusal = file_system::kSuccess;
};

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

// Walks to where a plain create of targetPath would write, link by link, each step relative to the
// folder the last one reached and checked by the system as that create's own walk would be;
// refuses what it would refuse.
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

}  // namespace

TOutputRoute ChooseRoute(const TRouteFacts& facts) noexcept {
    if (!facts.fileThere) {
        return orNewFile;
    }
    if (facts.otherNames || !facts.metadataCarried) {
        return orInPlace;
    }
    // Only a refusal that left the target as it was, of a file that can be read for the copy of
    // its old content, turns into the write in place.
    if (facts.renameFailure != file_system::kSuccess && !facts.renameHalfDone &&
        file_system::IsRenameRefused(facts.renameFailure) && facts.readRefusal == file_system::kSuccess) {
        return orInPlaceAfterRefusal;
    }
    return orReplacement;
}

TOutputFile::TOutputFile(std::string targetPath, file_system::THandle input) : targetPath_(std::move(targetPath)) {
    TResolvedTarget target = ResolveTarget(targetPath_);
    folder_ = std::move(target.folder);
    targetName_ = std::move(target.name);
    existing_ = std::move(target.existing);
    facts_.readRefusal = target.readRefusal;
    facts_.fileThere = existing_.Handle() != file_system::kNoHandle;
    if (facts_.fileThere) {
        RefuseTheInput(input);
        // The rename must not respell a name that a case-insensitive file system matched.
        targetName_ = file_system::StoredSpelling(folder_, targetName_, existing_.Handle());
        facts_.otherNames = HasOtherNames();
    }
    // Owner-only where it replaces a file: others get the old file's access only once the rest of
    // its metadata is in place. A new output gets what a plain create gives.
    temporary_ = std::make_unique<TTemporaryFile>(folder_, facts_.fileThere, kNewContentNaming, targetPath_);
    if (ChooseRoute(facts_) == orReplacement) {
        facts_.metadataCarried = CarryMetadata();
    }
    route_ = ChooseRoute(facts_);
    if (route_ == orInPlace) {
        RefuseWhatCannotBeWrittenInPlace();
    }
}

void TOutputFile::RefuseTheInput(file_system::THandle input) const {
    if (input == file_system::kNoHandle) {
        return;
    }
    // A link or a second name of the input under the output's name: replacing it, in place or by a
    // rename, would destroy the movie being converted.
    bool same = false;
    if (const TError error = file_system::IsSameFile(existing_.Handle(), input, same)) {
        RefuseCreate(targetPath_, error);
    }
    if (same) {
        throw EFCreateError(CreateErrorMessage(targetPath_, kOutputIsTheInputText));
    }
}

bool TOutputFile::HasOtherNames() const {
    std::uint64_t links = 1;
    if (const TError error = file_system::LinkCountOf(existing_.Handle(), links)) {
        RefuseCreate(targetPath_, error);
    }
    return links > 1;
}

bool TOutputFile::CarryMetadata() const {
    bool kept = true;
    if (const TError error =
            carried_metadata::TakeMetadataFrom(existing_.Handle(), temporary_->Stream().Handle(), kept)) {
        RefuseCreate(targetPath_, error);
    }
    return kept;
}

void TOutputFile::RefuseWhatCannotBeWrittenInPlace() const {
    if (facts_.readRefusal != file_system::kSuccess) {
        // Written in place, the old content must be read first to be kept.
        RefuseCreate(targetPath_, facts_.readRefusal);
    }
    // Refused before the conversion's work, not after it.
    RefuseWhereACopyIsLeft(folder_, targetName_, targetPath_);
}

void TOutputFile::Commit() {
    temporary_->Stream().Flush();
    switch (route_) {
        case orNewFile:
        case orReplacement:
            CommitByRename();
            return;
        case orInPlace:
        case orInPlaceAfterRefusal:
            CommitInPlace();
            return;
    }
}

void TOutputFile::CommitByRename() {
    file_system::TLeftFiles left;
    const TError error = RenameOntoTarget(left);
    if (error == file_system::kSuccess) {
        temporary_->Keep();
        return;
    }
    facts_.renameFailure = error;
    facts_.renameHalfDone = left.finished;
    route_ = ChooseRoute(facts_);
    if (route_ != orInPlaceAfterRefusal) {
        FailRename(error, left);
    }
    StepFromRefusedReplacement();
    CommitInPlace();
}

TError TOutputFile::RenameOntoTarget(file_system::TLeftFiles& left) {
    // From here the temporary outlives a killed run (on Windows its mark comes off just before the
    // move): a failure removes it, or names it where it cannot.
    temporary_->GiveName();
    TFileStream& content = temporary_->Stream();
    file_system::THandle handle = content.Release();
    file_system::THandle existing = existing_.Release();
    const TError error = route_ == orNewFile
                             ? file_system::MoveToFreeName(folder_, handle, temporary_->Name(), targetName_, left)
                             : file_system::Replace(folder_, handle, temporary_->Name(), existing, targetName_, left);
    content = TFileStream(handle);
    existing_ = TFileStream(existing);
    return error;
}

void TOutputFile::FailRename(TError error, file_system::TLeftFiles left) {
    // Removed only where the target still holds what it held: otherwise it is the only copy.
    if (left.finished || temporary_->Remove() != file_system::kSuccess) {
        temporary_->Keep();
        left.finished = true;
    }
    throw EFCreateError(
        CreateErrorMessage(targetPath_, file_system::ErrorText(error) + LeftFilesText(temporary_->Path(), left)));
}

void TOutputFile::StepFromRefusedReplacement() {
    // A sticky folder keeps the process from renaming onto a file that it may still write. The
    // replacement closed that file where the platform must close it first.
    if (existing_.Handle() != file_system::kNoHandle) {
        return;
    }
    file_system::THandle reopened = file_system::kNoHandle;
    if (const TError error = file_system::OpenExisting(folder_, targetName_, reopened, facts_.readRefusal)) {
        RefuseCreate(targetPath_, error);
    }
    existing_ = TFileStream(reopened);
    if (facts_.readRefusal != file_system::kSuccess) {
        RefuseCreate(targetPath_, facts_.readRefusal);
    }
}

void TOutputFile::CommitInPlace() {
    WriteInPlace(folder_, temporary_->Stream(), existing_, targetName_, targetPath_);
}

}  // namespace swfconv
