/*
 * Turns a root process into an unprivileged one, either for good or in a child, so that the caller
 * keeps its own rights. A process whose effective user is not root is left as it is.
 */
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "privileges.h"

namespace swfconv::test {

void DropPrivileges() {
    if (::geteuid() != 0) {
        return;
    }
    // The user id goes last: once setuid has left root, the groups could no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0) {
        throw std::runtime_error(std::string("cannot drop privileges: ") + std::strerror(errno));
    }
}

int RunWithoutPrivileges(const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    const TChildEnd end = RunChild([&body](int) {
        try {
            DropPrivileges();
        } catch (const std::runtime_error&) {
            return 125;
        }
        return body();
    });
    // A child killed by signal 9 gives 137, the way a shell reports it.
    return end.exited ? end.exitStatus : 128 + end.signal;
}

}  // namespace swfconv::test
