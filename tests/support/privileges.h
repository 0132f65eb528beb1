#pragma once

// Running without the rights that let root ignore permission bits, so that a test of a refusal
// means the same as root as it does for a user.

#include <functional>

namespace swfconv::test {

// The ids of the user and group nobody, whom a process without those rights becomes on POSIX.
inline constexpr unsigned kNobodyId = 65534;

// Gives those rights up for good where the process has them (on POSIX: root becomes nobody, with
// no supplementary groups); raises std::runtime_error when that fails. Elsewhere does nothing.
void DropPrivileges();

// Runs body in a child process that has dropped them, where the process has them; returns the
// child's exit status (125 when dropping failed). Elsewhere runs body directly and returns its
// result.
int RunWithoutPrivileges(const std::function<int()>& body);

}  // namespace swfconv::test
