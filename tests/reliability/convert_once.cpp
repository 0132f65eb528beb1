// One start of the program as its own process, choosing the file named by the first argument and
// writing what the desktop saw to the descriptor named by the second. The fault suites start it
// after setting a limit, so that the limit and the peak figures concern the run alone.
#include <cstdlib>
#include <string>

#include "child_run.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const swfconv::test::TRunOutcome outcome = swfconv::test::RunProgramHere(argv[1]);
    swfconv::test::WriteOutcome(std::atoi(argv[2]), outcome);
    return outcome.exitStatus;
}
