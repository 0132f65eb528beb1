#include <gtest/gtest.h>

#include "failures.h"

namespace swfconv {
namespace {

// Each kind is caught by its family's handlers and names itself.
TEST(FailureKindsTest, StandUnderTheirFamilies) {
    auto check = [](auto raise, const char* name, auto... parents) {
        try {
            raise();
        } catch (const Exception& failure) {
            EXPECT_STREQ(failure.KindName(), name);
            EXPECT_NE(failure.Location(), nullptr);
            EXPECT_TRUE((... && (dynamic_cast<decltype(parents)>(&failure) != nullptr))) << name;
        }
    };
    check([] { throw EFOpenError("x"); }, "EFOpenError", (const EFileStreamError*)nullptr,
          (const EStreamError*)nullptr);
    check([] { throw EFCreateError("x"); }, "EFCreateError", (const EFileStreamError*)nullptr,
          (const EStreamError*)nullptr);
    check([] { throw EReadError("x"); }, "EReadError", (const EFilerError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EWriteError("x"); }, "EWriteError", (const EFilerError*)nullptr, (const EStreamError*)nullptr);
    check([] { throw EOutOfMemory("x"); }, "EOutOfMemory", (const EHeapException*)nullptr);
    check([] { throw ECompressionError("x"); }, "ECompressionError", (const EZlibError*)nullptr);
    check([] { throw EDecompressionError("x"); }, "EDecompressionError", (const EZlibError*)nullptr);
}

TEST(FailureKindsTest, LocationIdentifiesTheRaiseSite) {
    auto raise = [](int site) -> const void* {
        try {
            if (site == 0) {
                throw EReadError("a");
            }
            throw EReadError("b");
        } catch (const Exception& failure) {
            return failure.Location();
        }
    };
    EXPECT_NE(raise(0), raise(1));
    EXPECT_EQ(raise(0), raise(0));
}

}  // namespace
}  // namespace swfconv
