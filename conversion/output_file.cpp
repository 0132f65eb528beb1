#include "output_file.h"

#include <chrono>
#include <random>
#include <utility>

#include "failures.h"
#include "replaced_file.h"

namespace swfconv {

namespace {

using file_system::FolderOf;
using file_system::TError;

// As many links as Linux follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
constexpr int kMaxNameAttempts = 100;

std::string CreateFailure(const std::string& targetPath, TError error) {
    return CreateErrorMessage(targetPath, file_system::ErrorText(error));
}

// What a failure report adds where the files could not be put back as they were: where they are.
std::string LeftFilesText(const std::string& temporaryPath, const file_system::TLeftFiles& left) {
    if (!left.finished) {
        return {};
    }
    std::string text = ". Die fertige Datei liegt unter \"" + temporaryPath + "\"";
    if (!left.replaced.empty()) {
        text += ", die bisherige unter \"" + left.replaced + "\"";
    }
    return text;
}

// Seeded when the program starts, not at its first use: the guard of a local static takes a lock
// that the Windows runtime allocates then, and its failure would end the program, not the run.
std::mt19937_64 gNameGenerator{std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};

// A fresh name in folder, as short as the system allows any name to be long: the temporary's name
// must never be what makes a legal output name fail. Hidden where the platform hides such names.
std::string TemporaryNameIn(const std::string& folder) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(8, '0');
    for (char& c : tag) {
        c = kDigits[gNameGenerator() % (sizeof kDigits - 1)];
    }
    return folder + std::string(file_system::kTemporaryPrefix) + "swfconv-" + tag + ".tmp";
}

// Calls create with fresh names in folder until one is free; returns the name it took.
template <typename Create>
std::string TakeFreshName(const std::string& folder, const std::string& targetPath, Create create) {
    for (int attempt = 1;; ++attempt) {
        std::string path = TemporaryNameIn(folder);
        const TError error = create(path);
        if (error == file_system::kSuccess) {
            return path;
        }
        if (!file_system::IsNameTaken(error) || attempt == kMaxNameAttempts) {
            throw EFCreateError(CreateFailure(targetPath, error));
        }
    }
}

struct TResolvedTarget {
    std::string path;
    bool exists;
};

// Where a plain create of targetPath would write, refusing what it would refuse.
TResolvedTarget ResolveTarget(const std::string& targetPath) {
    std::string path = targetPath;
    for (int links = 0;; ++links) {
        file_system::TEntryKind kind = file_system::ekMissing;
        if (const TError error = file_system::InspectEntry(path, kind)) {
            throw EFCreateError(CreateFailure(targetPath, error));
        }
        switch (kind) {
            case file_system::ekMissing:
                return {path, false};
            case file_system::ekFile:
                if (const TError error = file_system::CheckMayWrite(path)) {
                    throw EFCreateError(CreateFailure(targetPath, error));
                }
                return {path, true};
            case file_system::ekFolder:
                throw EFCreateError(CreateFailure(targetPath, file_system::kIsAFolder));
            case file_system::ekOther:
                throw EFCreateError(CreateFailure(targetPath, file_system::kNotAFile));
            case file_system::ekLink: {
                if (links == kMaxLinks) {
                    throw EFCreateError(CreateFailure(targetPath, file_system::kTooManyLinks));
                }
                std::string next;
                if (const TError error = file_system::FollowLink(path, next)) {
                    throw EFCreateError(CreateFailure(targetPath, error));
                }
                path = std::move(next);
                break;
            }
        }
    }
}

// Opens the temporary beside finalPath: unnamed where the file system allows, so that a killed run
// leaves nothing; a hidden named file elsewhere, whose name goes to temporaryPath.
file_system::THandle CreateTemporary(const std::string& targetPath, const std::string& finalPath,
                                     std::string& temporaryPath) {
    const std::string folder = FolderOf(finalPath);
    file_system::THandle handle = file_system::kNoHandle;
    if (const TError error = file_system::CreateUnnamed(folder, handle)) {
        throw EFCreateError(CreateFailure(targetPath, error));
    }
    if (handle == file_system::kNoHandle) {
        temporaryPath = TakeFreshName(
            folder, targetPath, [&handle](const std::string& path) { return file_system::CreateNew(path, handle); });
    }
    return handle;
}

}  // namespace

TOutputFile::TTemporary::~TTemporary() {
    if (!kept) {
        // Closed first: Windows cannot delete a file that is still open.
        stream.CloseQuietly();
        if (!path.empty()) {
            file_system::Remove(path);
        }
    }
}

TOutputFile::TOutputFile(std::string targetPath) : targetPath_(std::move(targetPath)) {
    TResolvedTarget target = ResolveTarget(targetPath_);
    finalPath_ = std::move(target.path);
    replacesFile_ = target.exists;
    if (replacesFile_) {
        // The rename must not respell a name that a case-insensitive file system matched.
        finalPath_ = file_system::StoredSpelling(finalPath_);
    }
    temporary_.stream = TFileStream(CreateTemporary(targetPath_, finalPath_, temporary_.path));
    if (replacesFile_) {
        // The attributes first: the owner and access list taken next may leave the process
        // without the right to set them.
        const file_system::THandle handle = temporary_.stream.Handle();
        if (const TError error = file_system::TakeAttributesFrom(finalPath_, handle)) {
            throw EFCreateError(CreateFailure(targetPath_, error));
        }
        if (const TError error = file_system::TakeAccessFrom(finalPath_, handle)) {
            throw EFCreateError(CreateFailure(targetPath_, error));
        }
    }
}

void TOutputFile::Commit() {
    temporary_.stream.Flush();
    if (temporary_.path.empty()) {
        const file_system::THandle handle = temporary_.stream.Handle();
        temporary_.path = TakeFreshName(FolderOf(finalPath_), targetPath_, [handle](const std::string& path) {
            return file_system::NameUnnamed(handle, path);
        });
    }
    // Up to here the temporary goes with the process where the platform allows (unnamed, or marked
    // for deletion); from here it is a file of its own, which every failure below removes, or names
    // where it cannot.
    if (const TError error = file_system::KeepOnClose(temporary_.stream.Handle())) {
        throw EFCreateError(CreateFailure(targetPath_, error));
    }
    temporary_.kept = true;
    const TError closed = file_system::Close(temporary_.stream.Release());
    file_system::TLeftFiles left;
    const TError failed = closed != file_system::kSuccess
                              ? closed
                              : file_system::Replace(temporary_.path, finalPath_, replacesFile_, left);
    if (failed == file_system::kSuccess) {
        return;
    }
    // Removed only where the target still holds what it held: otherwise it is the only copy.
    if (!left.finished && file_system::Remove(temporary_.path) != file_system::kSuccess) {
        left.finished = true;
    }
    // A report that says where the finished file lies is the create failure's, whatever failed.
    if (closed != file_system::kSuccess && !left.finished) {
        throw EWriteError(WriteErrorMessage(file_system::ErrorText(closed)));
    }
    throw EFCreateError(
        CreateErrorMessage(targetPath_, file_system::ErrorText(failed) + LeftFilesText(temporary_.path, left)));
}

}  // namespace swfconv
