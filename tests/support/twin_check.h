#pragma once

// The one twin check of every suite where the run's output stands in for a plain create's: the
// file the run left beside its twin, the file the oracle (plain_create.h) left in the same case.

#include <filesystem>
#include <string>

namespace swfconv::test {

// What a user sees of file (what_a_user_sees.h) and its bytes, held against twin's: empty where
// they agree, else what differs, both sides shown. Raises what WhatAUserSees raises.
std::string DifferenceFromTwin(const std::filesystem::path& file, const std::filesystem::path& twin);

// Both in one: makes twin (a new file, or an older output of its own) by a plain create of file's
// bytes, then gives DifferenceFromTwin(file, twin). Raises std::runtime_error, with the reason,
// where the plain create fails.
std::string DifferenceFromPlainCreatedTwin(const std::filesystem::path& file, const std::filesystem::path& twin);

}  // namespace swfconv::test
