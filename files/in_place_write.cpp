#include "in_place_write.h"

#include <algorithm>
#include <ctime>

#include "byte_buffer.h"
#include "carried_metadata.h"
#include "failures.h"
#include "kept_copy.h"
#include "replacement.h"
#include "temporary_file.h"

namespace swfconv {

namespace {

// Large enough that a copy moves at the disk's speed, small enough to be had when memory is short.
constexpr std::int64_t kCopyPiece = std::int64_t{4} << 20;

// Copies the first count bytes of from over the start of to, then cuts to off after them, and puts
// it on disk.
void Overwrite(TFileStream& from, TFileStream& to, std::int64_t count, TByteBuffer& buffer) {
    from.SetPosition(0);
    to.SetPosition(0);
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t piece = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.Size()));
        // Fewer bytes than the file had a moment ago: never taken for its end.
        if (from.Read(buffer.Data(), piece) != piece) {
            throw EReadError(kReadErrorMessage);
        }
        to.Write(buffer.Data(), piece);
        done += piece;
    }
    to.Truncate(count);
    to.Flush();
}

}  // namespace

void WriteInPlace(const file_system::TFolder& folder, TFileStream& content, TFileStream& target,
                  const std::string& targetName, const std::string& reportedPath) {
    RefuseWhereACopyIsLeft(folder, targetName, reportedPath);
    const std::int64_t oldSize = target.Size();
    const std::int64_t newSize = content.Size();
    TByteBuffer buffer;
    buffer.Resize(static_cast<std::size_t>(std::clamp<std::int64_t>(std::max(oldSize, newSize), 1, kCopyPiece)));

    // Named only once it is complete where the file system allows: a run cut short before then
    // leaves no copy, and a target it never touched. It gets the file's access before any of the old
    // content is in it: only those who may read that content in the file may read it here, and a
    // copy left at any point is theirs to restore.
    TTemporaryFile oldContent(folder, true, KeptCopyNaming(targetName, std::time(nullptr)), reportedPath);
    TKeptCopyAccess access = caAsTheFile;
    if (const file_system::TError error =
            carried_metadata::GiveAccessOf(target.Handle(), oldContent.Stream().Handle(), access)) {
        throw EFCreateError(CreateErrorMessage(reportedPath, file_system::ErrorText(error)));
    }
    Overwrite(target, oldContent.Stream(), oldSize, buffer);
    oldContent.GiveName();
    file_system::SyncFolder(folder);

    try {
        Overwrite(content, target, newSize, buffer);
    } catch (const Exception&) {
        try {
            Overwrite(oldContent.Stream(), target, oldSize, buffer);
        } catch (const Exception& restoreFailure) {
            oldContent.Keep();
            throw EWriteError(restoreFailure.Message() + ". " + OldContentKeptText(oldContent.Path(), access));
        }
        throw;
    }
}

}  // namespace swfconv
