"""The windows a process shows over AT-SPI, walked as a screen reader walks them: the one place
the accessibility test's scripts look for a window of the program."""
import sys
import time

import pyatspi

# As long as x11_driver.sh waits for a window: a flush to disk can hold the program that long.
WAIT_SECONDS = 60


def first_found(pid, find):
    """The first result other than None of find(window) over the windows of the process PID, or
    None. An application or window that goes away while it is read is passed over."""
    for application in pyatspi.Registry.getDesktop(0):
        try:
            if application is None or application.get_process_id() != pid:
                continue
            for i in range(application.childCount):
                found = find(application.getChildAtIndex(i))
                if found is not None:
                    return found
        except Exception:  # an application or a window that went away while it was read
            continue
    return None


def wait_for(pid, find, failure):
    """first_found, waited for up to WAIT_SECONDS; ends the script with the text failure() gives
    when nothing is found by then."""
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        found = first_found(pid, find)
        if found is not None:
            return found
        if time.monotonic() > deadline:
            sys.exit(failure())
        time.sleep(0.2)
