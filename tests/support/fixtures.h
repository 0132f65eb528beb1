#pragma once

#include <filesystem>
#include <string>

namespace swfconv::test {

// Where make-codec-fixtures.py and fetch-real-swfs.sh put their files (ctest runs them first).
std::filesystem::path CodecFixture(const std::string& name);
std::filesystem::path RealSwfFolder();

}  // namespace swfconv::test
