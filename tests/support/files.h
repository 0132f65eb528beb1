#pragma once

// Whole files and folder listings, with paths in UTF-8 as the core takes them.

#include <filesystem>
#include <set>
#include <string>

#include "bytes.h"

namespace swfconv::test {

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8(const std::filesystem::path& path);

// Raise std::runtime_error when the file cannot be read or written in full.
Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
// header, then body, without joining them in memory first: for bodies of hundreds of MiB.
void WriteBytes(const std::filesystem::path& path, const Bytes& header, const Bytes& body);

// Whether anything, a dangling link included, has this name.
bool FileExists(const std::filesystem::path& path);
// The UTF-8 names of everything in folder.
std::set<std::string> EntriesOf(const std::filesystem::path& folder);
// What the name of the copy of a file's old content, which the core keeps while it writes that file
// in place, holds after the file's name: "film_comp.swf.swfconv-Sicherung-20270104-135501.swf".
inline constexpr const char kOldContentMarker[] = ".swfconv-Sicherung-";

// Whether name is that of a copy of file's old content: file's name, the marker, the local time as
// "YYYYMMDD-HHMMSS", perhaps "-<count>", and ".swf".
bool IsCopyOfOldContent(const std::string& name, const std::string& file);
// The time a copy's name gives, "YYYYMMDD-HHMMSS"; and the local time now in that form.
std::string TimeInCopyName(const std::string& name);
std::string LocalTimeNow();

// The names in folder that look like the core's temporaries (".swfconv-...") or its copies of an
// old content.
std::set<std::string> TemporariesIn(const std::filesystem::path& folder);

}  // namespace swfconv::test
