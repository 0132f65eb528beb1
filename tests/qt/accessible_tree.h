#pragma once

#include <QAccessible>
#include <QString>

namespace swfconv::test {

// What a screen reader reads of an accessible object and its descendants, one line each, children
// indented under their parent in their order: the role, the name, description, value and help
// texts, every state that is set, the whole text of a text interface, whether it is editable or a
// value, and the names of the actions. Two windows that a screen reader presents alike print alike,
// so that a difference shows as a line.
//
// Left out of static texts only: the state focusable and the action SetFocus. A message box's label
// takes the keyboard focus on a click; the message window's text leaves it on OK, so that Space
// still presses OK after the text was selected.
QString AccessibleTree(QAccessibleInterface* root);

}  // namespace swfconv::test
