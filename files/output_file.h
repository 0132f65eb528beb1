#pragma once

#include <memory>
#include <string>

#include "file_stream.h"
#include "folder.h"
#include "replacement.h"
#include "temporary_file.h"

namespace swfconv {

// The ways a TOutputFile puts its content under the target's name.
enum class TOutputRoute {
    // No file has the name: the temporary is renamed onto it.
    orNewFile,
    // A file has it: the temporary, given that file's metadata, replaces it by a rename.
    orReplacement,
    // The file stays itself and takes the new content (WriteInPlace): a rename could not keep
    // its further names or all of its metadata.
    orInPlace,
    // The folder refused the replacement's rename (a sticky folder, for one): the file is
    // written in place after all.
    orInPlaceAfterRefusal,
};
using enum TOutputRoute;

// What decides the route: what the resolved target is, and how a replacement of it failed.
struct TRouteFacts {
    // A file has the target's name, and it has further names (hard links), which a rename would
    // leave with the old content.
    bool fileThere = false;
    bool otherNames = false;
    // Whether the temporary holds all of the replaced file's metadata; asked only where the route
    // is a replacement until then.
    bool metadataCarried = true;
    // Why the file there cannot be read, where it cannot: it can then not be written in place.
    file_system::TError readRefusal = file_system::kSuccess;
    // How the rename onto the file failed, and whether it stopped half-way; success until it fails.
    file_system::TError renameFailure = file_system::kSuccess;
    bool renameHalfDone = false;
};

// The route the facts give; the one place it is decided.
TOutputRoute ChooseRoute(const TRouteFacts& facts) noexcept;

// The file a conversion writes. Everything goes to a temporary file in the folder of the file it
// will replace, held open from the start; only Commit puts it under the target's name. Until then a
// file of that name stays as it was, and a TOutputFile destroyed uncommitted leaves nothing
// behind. Where a user can tell, it behaves as a plain create of the target would: it goes only
// where the system would let that create go, a symbolic link is written through (the file it names
// is replaced, the link stays), and a replaced file keeps its owner, permissions, access control
// list, extended attributes, flags and the spelling of its name. Where a rename could not keep all
// of that (further hard links, an owner or attribute the process may not give, a folder that
// refuses the rename), the existing file is written in place instead (WriteInPlace).
class TOutputFile {
public:
    // Refuses, before anything is written, what a plain create would refuse: a symbolic link or a
    // file the system would not let it follow or open there, a file the user may not write, a
    // folder or anything else but a file under the name, a folder that is missing or closed to the
    // user; and a replaced file whose metadata cannot be read, or that must be written in place but
    // cannot be read for the copy of its old content, or beside which an earlier run left such a
    // copy (kept_copy.h). Refuses as well the file open as input, which the conversion must never
    // change, where the target's name leads to it. Raises EFCreateError naming targetPath.
    explicit TOutputFile(std::string targetPath, file_system::THandle input = file_system::kNoHandle);

    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TFileStream& Stream() noexcept { return temporary_->Stream(); }

    // Flushes to disk and replaces the target, or writes it in place. Raises EWriteError,
    // EReadError or EFCreateError; nothing of the run is left on failure, and the target holds its
    // old content (see WriteInPlace for the one exception). Where the replacement stops half-way,
    // so that the temporary is the only copy of the finished file, or the temporary cannot be
    // removed, it stays, and the message says where it lies (and where the replaced file lies, if
    // that has another name now).
    void Commit();

private:
    // Refuses the file open as input where the target's name leads to it.
    void RefuseTheInput(file_system::THandle input) const;
    // Whether the file replaced has further names, which a rename would leave with the old content.
    bool HasOtherNames() const;
    // Gives the temporary the replaced file's metadata; false where some of it cannot be given.
    bool CarryMetadata() const;
    // Raises EFCreateError where the file must be written in place and cannot be: its old content
    // cannot be read, or an earlier run's copy of it is there (kept_copy.h).
    void RefuseWhatCannotBeWrittenInPlace() const;

    // The routes, one each. A new file and a replacement are both a rename of the temporary; where
    // the folder refuses the replacement, the step to the write in place follows it.
    void CommitByRename();
    file_system::TError RenameOntoTarget(file_system::TLeftFiles& left);
    [[noreturn]] void FailRename(file_system::TError error, file_system::TLeftFiles left);
    void StepFromRefusedReplacement();
    void CommitInPlace();

    std::string targetPath_;
    // The folder that holds the file written (the target's, its links followed), open for the
    // whole write, and that file's name there.
    file_system::TFolder folder_;
    std::string targetName_;
    // The file replaced, held open as a plain create would hold it; closed where there is none,
    // and where a refused replacement closed it.
    TFileStream existing_{file_system::kNoHandle};
    // What the route is decided from, and the route it gives.
    TRouteFacts facts_;
    TOutputRoute route_ = TOutputRoute::orNewFile;
    // Declared after the folder, which it needs until it is gone.
    std::unique_ptr<TTemporaryFile> temporary_;
};

}  // namespace swfconv
