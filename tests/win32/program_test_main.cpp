// The main of the suites that drive SwfConv.exe from outside.
// Usage: SUITE [GoogleTest options] [PATH_TO_SwfConv.exe], by default SwfConv.exe in the current
// folder.
#include <gtest/gtest.h>

#include "swfconv_driver.h"

namespace swfconv::test {

std::wstring gSwfConvPath;

}  // namespace swfconv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    swfconv::test::gSwfConvPath = swfconv::test::FullPath(argc >= 2 ? argv[1] : "SwfConv.exe");
    return RUN_ALL_TESTS();
}
