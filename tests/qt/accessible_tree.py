#!/usr/bin/python3
"""Writes what a screen reader reads over AT-SPI of the window a process shows.

Usage: accessible_tree.py PID TITLE TREE_FILE TEXT_FILE

Waits until the process PID shows an active window named TITLE with the keyboard focus inside it,
then writes its accessible tree to TREE_FILE, one object a line, children indented under their
parent in their order: the role, name and description, every state, the interfaces, the text of
a text interface, the range of a value interface (its current value changes as work goes on), the
action names and the relations. TEXT_FILE gets the name of the first label
with a name, the window's text as a screen reader reads it (nothing when there is none).

As in tests/qt/accessible_tree.cpp, a label's state focusable and action SetFocus are left out: a
message box's label takes the keyboard focus on a click, the message window's text leaves it on OK.
"""
import sys

import pyatspi

from atspi_windows import first_found, wait_for


def quoted(text):
    return '"' + text.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r').replace('\t', '\\t') + '"'


def describe(node, depth, lines):
    role = node.getRoleName()
    label = node.getRole() == pyatspi.ROLE_LABEL
    states = sorted(pyatspi.stateToString(state) for state in node.getState().getStates())
    if label:
        states = [state for state in states if state != 'focusable']
    interfaces = sorted(pyatspi.listInterfaces(node))
    parts = [role, 'name=' + quoted(node.name or ''), 'description=' + quoted(node.description or ''),
             'states=[' + ' '.join(states) + ']', 'interfaces=[' + ' '.join(interfaces) + ']']
    if 'Text' in interfaces:
        parts.append('text=' + quoted(node.queryText().getText(0, -1)))
    if 'Value' in interfaces:
        value = node.queryValue()
        parts.append(f'range=[{value.minimumValue:g} {value.maximumValue:g}]')
    if 'Action' in interfaces:
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if label:
            names = [name for name in names if name != 'SetFocus']
        parts.append('actions=[' + ' '.join(names) + ']')
    relations = sorted(pyatspi.relationToString(relation.getRelationType()) for relation in node.getRelationSet())
    parts.append('relations=[' + ' '.join(relations) + ']')
    lines.append('  ' * depth + ' '.join(parts))
    for i in range(node.childCount):
        describe(node.getChildAtIndex(i), depth + 1, lines)


def first_label_name(node):
    if node.getRole() == pyatspi.ROLE_LABEL and node.name:
        return node.name
    for i in range(node.childCount):
        found = first_label_name(node.getChildAtIndex(i))
        if found is not None:
            return found
    return None


def has_focus(node):
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return True
    return any(has_focus(node.getChildAtIndex(i)) for i in range(node.childCount))


def shown(title):
    """Finds the window named title that is active with the keyboard focus inside it."""
    return lambda window: (window if window.name == title and window.getState().contains(pyatspi.STATE_ACTIVE)
                           and has_focus(window) else None)


def windows_of(pid):
    """What the process shows over AT-SPI, for a failure's message."""
    shown_windows = []

    def note(window):
        states = sorted(pyatspi.stateToString(state) for state in window.getState().getStates())
        shown_windows.append(f'{window.getRoleName()} {window.name!r} [{" ".join(states)}]'
                             + (' with the focus inside' if has_focus(window) else ''))

    first_found(pid, note)
    return '; '.join(shown_windows) if shown_windows else 'nothing (no such application on the AT-SPI bus)'


def main():
    pid, title, tree_file, text_file = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    window = wait_for(pid, shown(title), lambda: f'process {pid} showed no active window named {title!r} '
                      f'over AT-SPI; it shows: {windows_of(pid)}')
    lines = []
    describe(window, 0, lines)
    with open(tree_file, 'w', encoding='utf-8') as out:
        out.write('\n'.join(lines) + '\n')
    with open(text_file, 'w', encoding='utf-8') as out:
        out.write(first_label_name(window) or '')


main()
