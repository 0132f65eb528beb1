#include "output_file.h"

#include <utility>

#include "carried_metadata.h"
#include "failures.h"
#include "in_place_write.h"
#include "kept_copy.h"
#include "open_file.h"
#include "path_resolver.h"

namespace swfconv {

namespace {

using file_system::TError;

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
