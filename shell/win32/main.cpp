#include "win32_api.h"

#include <commctrl.h>

#include "program.h"
#include "win32_desktop.h"

// No command line and no window of its own: the program is its one run.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Loads common controls 6, which the manifest asks for, so the dialogs get today's look, and
    // the progress bar the progress window holds.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);

    swfconv::TWin32Desktop desktop;
    return swfconv::RunProgram(desktop);
}
