#include "program.h"

#include <new>

#include "conversion_run.h"
#include "failures.h"

namespace swfconv {

int RunProgram(TDesktop& desktop) {
    // The only place a failure is caught: by now the run has released every stream.
    try {
        RunConversion(desktop);
        return 0;
    } catch (const Exception& failure) {
        desktop.ShowFailureReport(failure);
    } catch (const std::bad_alloc&) {
        desktop.ShowFailureReport(EOutOfMemory(kOutOfMemoryMessage));
    }
    return 1;
}

}  // namespace swfconv
