#include "win32_api.h"

#include "replaced_file.h"

namespace swfconv::file_system {

TError TakeMetadataFrom(THandle, THandle, bool& kept) noexcept {
    // ReplaceFileW carries attributes, access rights and alternate streams over itself (Wine's
    // carries none of them: there the replaced file gets the folder's defaults).
    kept = true;
    return kSuccess;
}

}  // namespace swfconv::file_system
