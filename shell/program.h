#pragma once

#include "failures.h"
#include "user_interface.h"

namespace swfconv {

// What each desktop provides beside the run's own seam.
class TDesktop : public TUserInterface {
public:
    // Shows the failure report for a failure that has left the run. Returns when it is dismissed;
    // the caller then ends the process with status 1.
    virtual void ShowFailureReport(const Exception& failure) = 0;
};

// The whole program on a desktop: runs the conversion and turns a failure that leaves it into the
// failure report. Returns the process's exit status: 0 after a normal end, 1 after a report.
int RunProgram(TDesktop& desktop);

}  // namespace swfconv
