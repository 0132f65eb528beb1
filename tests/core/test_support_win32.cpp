#include "test_support.h"

namespace swfconv::testing {

// A read-only attribute binds every user on Windows; nothing to drop.
int RunWithoutPrivileges(const std::function<int()>& body) {
    return body();
}

}  // namespace swfconv::testing
