#!/usr/bin/python3
"""Presses a button over AT-SPI, as a screen reader's user can, without a key event.

Usage: accessible_press.py PID TITLE BUTTON

Presses the push button named BUTTON in the window named TITLE of the process PID through its
action interface.
"""
import sys

import pyatspi


def find_button(node, name):
    if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
        return node
    for i in range(node.childCount):
        found = find_button(node.getChildAtIndex(i), name)
        if found is not None:
            return found
    return None


def main():
    pid, title, button = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    for application in pyatspi.Registry.getDesktop(0):
        if application is None or application.get_process_id() != pid:
            continue
        for i in range(application.childCount):
            window = application.getChildAtIndex(i)
            if window.name != title:
                continue
            found = find_button(window, button)
            if found is None:
                continue
            action = found.queryAction()
            names = [action.getName(k) for k in range(action.nActions)]
            if 'Press' not in names:
                sys.exit(f'the button {button!r} cannot be pressed: its actions are {names}')
            action.doAction(names.index('Press'))
            return
    sys.exit(f'process {pid} shows no button {button!r} in a window named {title!r}')


main()
