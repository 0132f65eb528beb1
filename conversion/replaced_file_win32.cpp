#include "win32_api.h"

#include <string>

#include "replaced_file.h"
#include "scoped_handles.h"

namespace swfconv::file_system {

std::string StoredSpelling(const std::string& path) {
    // The search gives the name as the folder stores it; a name without wildcards finds only itself.
    std::wstring name;
    if (ToLongPath(path, name) != ERROR_SUCCESS) {
        return path;
    }
    WIN32_FIND_DATAW found{};
    const TFindHandle search(::FindFirstFileW(name.c_str(), &found));
    if (!search.IsValid()) {
        return path;
    }
    return FolderOf(path) + ToUtf8(found.cFileName);
}

TError TakeAccessFrom(const std::string&, THandle) noexcept {
    // ReplaceFileW carries attributes, access rights and alternate streams over itself (Wine's
    // carries none of them: there the replaced file gets the folder's defaults).
    return kSuccess;
}

TError TakeAttributesFrom(const std::string&, THandle) noexcept {
    // ReplaceFileW keeps them, with the rest.
    return kSuccess;
}

}  // namespace swfconv::file_system
