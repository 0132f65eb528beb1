/*
 * Gives the paths of test input files below folders fixed at build time by macros.
 */
#include "fixtures.h"

#include "files.h"

namespace swfconv::test {

std::filesystem::path CodecFixture(const std::string& name) {
    return PathFromUtf8(SWFCONV_CODEC_FIXTURES) / name;
}

std::filesystem::path RealSwfFolder() {
    return PathFromUtf8(SWFCONV_REAL_SWFS);
}

}  // namespace swfconv::test
