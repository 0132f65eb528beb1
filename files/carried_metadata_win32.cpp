#include "win32_api.h"

#include "carried_metadata.h"

namespace swfconv::carried_metadata {

TError TakeMetadataFrom(THandle, THandle, bool& kept) noexcept {
    // ReplaceFileW carries attributes, access rights and alternate streams over itself (Wine's
    // carries none of them: there the replaced file gets the folder's defaults).
    kept = true;
    return file_system::kSuccess;
}

TError GiveAccessOf(THandle, THandle, TKeptCopyAccess& access) noexcept {
    // The copy keeps the rights it inherited from the folder, as any new file there: its handle was
    // not opened to change them.
    access = caAsANewFile;
    return file_system::kSuccess;
}

}  // namespace swfconv::carried_metadata
