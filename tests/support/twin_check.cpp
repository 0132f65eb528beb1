/*
 * Compares a file with its twin by WhatAUserSees and by bytes and gathers the differences as text,
 * after having PlainCreate make the twin from the file's bytes where the caller asks for that.
 */
#include "twin_check.h"

#include <stdexcept>

#include "files.h"
#include "plain_create.h"
#include "scripted_desktop.h"
#include "what_a_user_sees.h"

namespace swfconv::test {

std::string DifferenceFromTwin(const std::filesystem::path& file, const std::filesystem::path& twin) {
    std::string difference;
    const std::string seen = WhatAUserSees(file);
    const std::string seenOfTwin = WhatAUserSees(twin);
    if (seen != seenOfTwin) {
        difference +=
            "what a user sees of " + Utf8(file) + ":\n" + seen + "and of its twin " + Utf8(twin) + ":\n" + seenOfTwin;
    }
    const Bytes bytes = ReadBytes(file);
    const Bytes bytesOfTwin = ReadBytes(twin);
    if (bytes != bytesOfTwin) {
        // Added to the first difference, so that both can be reported; only the sizes are shown,
        // and they may be equal.
        difference += "the bytes differ: " + std::to_string(bytes.size()) + " beside the twin's " +
                      std::to_string(bytesOfTwin.size()) + "\n";
    }
    return difference;
}

std::string DifferenceFromPlainCreatedTwin(const std::filesystem::path& file, const std::filesystem::path& twin) {
    // Anything but kConverted is taken as the reason for the failure and goes into the exception.
    if (const std::string created = PlainCreate(twin, ReadBytes(file)); created != kConverted) {
        throw std::runtime_error("the plain create of " + Utf8(twin) + " failed: " + created);
    }
    return DifferenceFromTwin(file, twin);
}

}  // namespace swfconv::test
