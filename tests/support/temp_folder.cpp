/*
 * Makes a randomly named folder, hands out paths in it, and deletes it when the object goes. Names
 * come in and go out as UTF-8.
 */
#include "temp_folder.h"

#include <random>
#include <stdexcept>

#include "files.h"

namespace swfconv::test {

TTempFolder::TTempFolder() : TTempFolder(std::filesystem::temp_directory_path()) {}

TTempFolder::TTempFolder(const std::filesystem::path& under) {
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = under / ("swfconv-test-" + std::to_string(seed()));
        // create_directory returns false where the folder already exists, so a taken name costs
        // one attempt and a folder in use is not adopted. Other errors throw.
        if (std::filesystem::create_directory(path_)) {
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TTempFolder::~TTempFolder() {
    // Taking an error code keeps these calls from throwing out of the destructor.
    std::error_code ignored;
    // A test may have taken the right to change the folder away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TTempFolder::operator/(const std::string& utf8Name) const {
    return path_ / PathFromUtf8(utf8Name);
}

std::string TTempFolder::File(const std::string& utf8Name) const {
    return Utf8(*this / utf8Name);
}

std::set<std::string> TTempFolder::Entries() const {
    return EntriesOf(path_);
}

}  // namespace swfconv::test
