#!/usr/bin/python3
"""Reads the progress window of a process over AT-SPI, as a screen reader finds it.

Usage: progress_reader.py PID TITLE value|button

Finds the window named TITLE of the process PID that holds a progress bar, waiting for it, and
prints the progress bar's current value (value), or the middle of the window's push button in
screen coordinates, "X Y" (button). Fails when no such window appears.
"""
import sys

import pyatspi

from atspi_windows import wait_for


def first_with_role(node, role):
    if node.getRole() == role:
        return node
    for i in range(node.childCount):
        found = first_with_role(node.getChildAtIndex(i), role)
        if found is not None:
            return found
    return None


def progress_window(title):
    """Finds the window named title that holds a progress bar."""
    return lambda window: (window if window.name == title
                           and first_with_role(window, pyatspi.ROLE_PROGRESS_BAR) is not None else None)


def main():
    pid, title, what = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    window = wait_for(pid, progress_window(title),
                      lambda: f'process {pid} showed no window named {title!r} with a progress bar over AT-SPI')
    if what == 'value':
        value = first_with_role(window, pyatspi.ROLE_PROGRESS_BAR).queryValue().currentValue
        print(int(value))
    else:
        button = first_with_role(window, pyatspi.ROLE_PUSH_BUTTON)
        extents = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(extents.x + extents.width // 2, extents.y + extents.height // 2)


main()
