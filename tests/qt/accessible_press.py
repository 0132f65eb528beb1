#!/usr/bin/python3
"""Presses a button over AT-SPI, as a screen reader's user can, without a key event.

Usage: accessible_press.py PID TITLE BUTTON

Presses the push button named BUTTON in the window named TITLE of the process PID through its
action interface.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_windows import first_found


def find_button(node, name):
    # The file dialog's list fills while it is walked: a child gone meanwhile is passed over, and
    # main looks again.
    try:
        if node is None:
            return None
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
            return node
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except GLib.GError:
        return None
    for child in children:
        found = find_button(child, name)
        if found is not None:
            return found
    return None


def press(pid, title, button):
    """Presses the button; False when it is not (yet) there."""
    found = first_found(pid, lambda window: find_button(window, button) if window.name == title else None)
    if found is None:
        return False
    try:
        action = found.queryAction()
        names = [action.getName(k) for k in range(action.nActions)]
        if 'Press' not in names:
            sys.exit(f'the button {button!r} cannot be pressed: its actions are {names}')
        action.doAction(names.index('Press'))
    except GLib.GError:
        return False
    return True


def main():
    pid, title, button = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    for _ in range(50):
        if press(pid, title, button):
            return
        time.sleep(0.2)
    sys.exit(f'process {pid} shows no button {button!r} in a window named {title!r}')


main()
