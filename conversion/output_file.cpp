#include "output_file.h"

#include <utility>

namespace swfconv {

TOutputFile::TOutputFile(std::string targetPath)
    : targetPath_(std::move(targetPath)), temporary_(TFileStream::CreateTemporaryBeside(targetPath_)) {}

TOutputFile::~TOutputFile() {
    if (!committed_) {
        // Closed first: Windows cannot delete a file that is still open.
        temporary_.CloseQuietly();
        RemoveFileQuietly(temporary_.Path());
    }
}

void TOutputFile::Commit() {
    temporary_.Flush();
    temporary_.Close();
    ReplaceFileWith(temporary_.Path(), targetPath_);
    committed_ = true;
}

}  // namespace swfconv
