#!/usr/bin/python3
"""Reads the progress window of a process over AT-SPI, as a screen reader finds it.

Usage: progress_reader.py PID TITLE value|button

Finds the window named TITLE of the process PID that holds a progress bar, waiting for it, and
prints the progress bar's current value (value), or the middle of the window's push button in
screen coordinates, "X Y" (button). Fails when no such window appears.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

# As long as x11_driver.sh waits for a window: a flush to disk can hold the program that long.
WAIT_SECONDS = 60


def first_with_role(node, role):
    if node.getRole() == role:
        return node
    for i in range(node.childCount):
        found = first_with_role(node.getChildAtIndex(i), role)
        if found is not None:
            return found
    return None


def progress_window(pid, title):
    for application in pyatspi.Registry.getDesktop(0):
        try:
            if application is None or application.get_process_id() != pid:
                continue
            for i in range(application.childCount):
                window = application.getChildAtIndex(i)
                if window.name == title and first_with_role(window, pyatspi.ROLE_PROGRESS_BAR) is not None:
                    return window
        except GLib.GError:  # an application or a window that went away while it was read
            continue
    return None


def main():
    pid, title, what = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    deadline = time.monotonic() + WAIT_SECONDS
    window = progress_window(pid, title)
    while window is None:
        if time.monotonic() > deadline:
            sys.exit(f'process {pid} showed no window named {title!r} with a progress bar over AT-SPI')
        time.sleep(0.2)
        window = progress_window(pid, title)
    if what == 'value':
        value = first_with_role(window, pyatspi.ROLE_PROGRESS_BAR).queryValue().currentValue
        print(int(value))
    else:
        button = first_with_role(window, pyatspi.ROLE_PUSH_BUTTON)
        extents = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(extents.x + extents.width // 2, extents.y + extents.height // 2)


main()
