/*
 * Runs a callable in a forked child that has given up root and returns its result as an exit
 * status; without root the callable runs directly in this process.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace swfconv::testing {

int RunWithoutPrivileges(const std::function<int()>& body) {
    if (::geteuid() != 0) {
        return body();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // nobody/nogroup: permission bits bind again.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::_Exit(125);
        }
        std::_Exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by signal 11 gives 128 + 11 = 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace swfconv::testing
