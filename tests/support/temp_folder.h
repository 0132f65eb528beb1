#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace swfconv::test {

// A fresh folder of the test's own under the system's temporary folder, removed with everything in
// it when the test ends.
class TTempFolder {
public:
    TTempFolder();
    // The same under folder instead, for a test that needs a particular file system.
    explicit TTempFolder(const std::filesystem::path& under);
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& utf8Name) const;
    // The UTF-8 path of utf8Name in the folder, as the core takes it.
    std::string File(const std::string& utf8Name) const;
    // The UTF-8 names of everything in the folder.
    std::set<std::string> Entries() const;

private:
    std::filesystem::path path_;
};

}  // namespace swfconv::test
