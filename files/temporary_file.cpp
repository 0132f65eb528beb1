#include "temporary_file.h"

#include <chrono>
#include <random>
#include <string>

#include "failures.h"
#include "replacement.h"
#include "temporary_calls.h"

namespace swfconv {

namespace {

using file_system::TError;

constexpr int kMaxNameAttempts = 100;

const std::string kNewContentPrefix = std::string(file_system::kTemporaryPrefix) + "swfconv-";

// Seeded when the program starts, not at its first use: the guard of a local static takes a lock
// that the Windows runtime allocates then, and its failure would end the program, not the run.
std::mt19937_64 gNameGenerator{std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};

// A fresh name as naming gives it, for the attempt-th try.
std::string FreshName(const TTemporaryNaming& naming, int attempt) {
    if (!naming.tag.empty()) {
        std::string name = naming.prefix + naming.tag;
        if (attempt > 1) {
            name += '-';
            name += std::to_string(attempt);
        }
        return name + naming.suffix;
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(8, '0');
    for (char& c : tag) {
        c = kDigits[gNameGenerator() % (sizeof kDigits - 1)];
    }
    return naming.prefix + tag + naming.suffix;
}

// Calls create with fresh names until one is free; returns the name it took.
template <typename Create>
std::string TakeFreshName(const TTemporaryNaming& naming, const std::string& reportedPath, Create create) {
    for (int attempt = 1;; ++attempt) {
        std::string name = FreshName(naming, attempt);
        const TError error = create(name);
        if (error == file_system::kSuccess) {
            return name;
        }
        if (!file_system::IsNameTaken(error) || attempt == kMaxNameAttempts) {
            throw EFCreateError(CreateErrorMessage(reportedPath, file_system::ErrorText(error)));
        }
    }
}

}  // namespace

const TTemporaryNaming kNewContentNaming{kNewContentPrefix, ".tmp", {}};

TTemporaryFile::TTemporaryFile(const file_system::TFolder& folder, bool ownerOnly, const TTemporaryNaming& naming,
                               const std::string& reportedPath)
    : folder_(folder), naming_(naming), reportedPath_(reportedPath) {
    file_system::THandle handle = file_system::kNoHandle;
    if (const TError error = file_system::CreateUnnamed(folder, ownerOnly, handle)) {
        throw EFCreateError(CreateErrorMessage(reportedPath, file_system::ErrorText(error)));
    }
    if (handle == file_system::kNoHandle) {
        name_ = TakeFreshName(naming, reportedPath, [&](const std::string& name) {
            return file_system::CreateNew(folder, name, ownerOnly, handle);
        });
    }
    stream_ = TFileStream(handle);
}

TTemporaryFile::~TTemporaryFile() {
    if (!kept_) {
        Remove();
    }
}

void TTemporaryFile::GiveName() {
    const file_system::THandle handle = stream_.Handle();
    if (name_.empty()) {
        name_ = TakeFreshName(naming_, reportedPath_,
                              [&](const std::string& name) { return file_system::NameUnnamed(handle, folder_, name); });
    }
    if (const TError error = file_system::KeepOnClose(handle)) {
        throw EFCreateError(CreateErrorMessage(reportedPath_, file_system::ErrorText(error)));
    }
}

file_system::TError TTemporaryFile::Remove() noexcept {
    // Where the system can delete the open file with its handle, no path has to be made again;
    // elsewhere it is closed first, as Windows cannot delete a file that is still open.
    const file_system::THandle handle = stream_.Handle();
    const bool goesWithItsHandle = handle != file_system::kNoHandle && file_system::DeleteOnClose(handle);
    stream_.CloseQuietly();
    kept_ = true;
    return name_.empty() || goesWithItsHandle ? file_system::kSuccess : file_system::Remove(folder_, name_);
}

}  // namespace swfconv
