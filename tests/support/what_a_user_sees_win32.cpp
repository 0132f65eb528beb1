/*
 * Describes a Windows file in one line of text: its attributes, its security descriptor and its
 * number of hard links. Where the descriptor or the link count cannot be read, an error code takes
 * its place and nothing is raised.
 */
#include "what_a_user_sees.h"

// windows.h before the headers that build on it.
#include "win32_api.h"

#include <sddl.h>

#include <vector>

#include "scoped_handles.h"

namespace swfconv::test {

std::string WhatAUserSees(const std::filesystem::path& file) {
    const std::wstring name = file.wstring();
    // The attributes appear as a decimal bit mask; a failed query shows as 4294967295, which is
    // INVALID_FILE_ATTRIBUTES.
    std::string shown = "attributes " + std::to_string(::GetFileAttributesW(name.c_str()));
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The first call passes no buffer and serves to put the descriptor's size in needed. If that
    // stays 0, the second call is skipped.
    DWORD needed = 0;
    ::GetFileSecurityW(name.c_str(), kParts, nullptr, 0, &needed);
    std::vector<BYTE> descriptor(needed);
    wchar_t* text = nullptr;
    if (needed > 0 && ::GetFileSecurityW(name.c_str(), kParts, descriptor.data(), needed, &needed) &&
        ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, kParts, &text,
                                                               nullptr)) {
        // The conversion allocated text for its caller, so it is released with LocalFree once
        // copied.
        shown += ", security " + ToUtf8(text);
        ::LocalFree(text);
    } else {
        shown += ", no security descriptor: " + std::to_string(::GetLastError());
    }
    // The names it has: a hard link's other name shows the same content.
    const TKernelHandle opened(::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    // A file with one additional hard link shows "names 2".
    shown += opened.IsValid() && ::GetFileInformationByHandle(opened.Get(), &information)
                 ? ", names " + std::to_string(information.nNumberOfLinks)
                 : ", no names: " + std::to_string(::GetLastError());
    return shown;
}

}  // namespace swfconv::test
