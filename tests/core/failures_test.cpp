#include <gtest/gtest.h>

#include "failures.h"

namespace swfconv {
namespace {

// The failure report names where a failure was raised: each raise site a location of its own, the
// same one each time.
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
