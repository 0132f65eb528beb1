#include "privileges.h"

namespace swfconv::test {

// A read-only attribute binds every user on Windows; nothing to drop.
void DropPrivileges() {}

int RunWithoutPrivileges(const std::function<int()>& body) {
    return body();
}

}  // namespace swfconv::test
