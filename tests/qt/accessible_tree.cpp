/*
 * Turns an accessibility tree into text that can be compared: a depth-first walk appends lines to
 * one shared list, and the list is joined with line breaks at the end. Texts are quoted with their
 * control characters escaped, so that an object stays on one line whatever it says, and the state
 * flags become names in a fixed order.
 */
#include "accessible_tree.h"

#include <QMetaEnum>
#include <QStringList>

namespace swfconv::test {

namespace {

// A text on one line, its line breaks and tabs made visible.
QString Quoted(const QString& text) {
    QString shown = text;
    // The backslash has to go first. Done last, it would double the backslashes that the other
    // replacements put in, and a real line break would print like a backslash followed by the
    // letter n.
    shown.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    shown.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    shown.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    shown.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// The names come out in the order of the list below, so equal states give equal text.
QStringList StateNames(const QAccessible::State& state) {
    QStringList names;
    // QAccessible::State is a set of bit-fields: each is read by name.
#define SWFCONV_STATE(field)             \
    if (state.field) {                   \
        names << QStringLiteral(#field); \
    }
    SWFCONV_STATE(disabled)
    SWFCONV_STATE(selected)
    SWFCONV_STATE(focusable)
    SWFCONV_STATE(focused)
    SWFCONV_STATE(pressed)
    SWFCONV_STATE(checkable)
    SWFCONV_STATE(checked)
    SWFCONV_STATE(checkStateMixed)
    SWFCONV_STATE(readOnly)
    SWFCONV_STATE(hotTracked)
    SWFCONV_STATE(defaultButton)
    SWFCONV_STATE(expanded)
    SWFCONV_STATE(collapsed)
    SWFCONV_STATE(busy)
    SWFCONV_STATE(expandable)
    SWFCONV_STATE(marqueed)
    SWFCONV_STATE(animated)
    SWFCONV_STATE(invisible)
    SWFCONV_STATE(offscreen)
    SWFCONV_STATE(sizeable)
    SWFCONV_STATE(movable)
    SWFCONV_STATE(selfVoicing)
    SWFCONV_STATE(selectable)
    SWFCONV_STATE(linked)
    SWFCONV_STATE(traversed)
    SWFCONV_STATE(multiSelectable)
    SWFCONV_STATE(extSelectable)
    SWFCONV_STATE(passwordEdit)
    SWFCONV_STATE(hasPopup)
    SWFCONV_STATE(modal)
    SWFCONV_STATE(active)
    SWFCONV_STATE(invalid)
    SWFCONV_STATE(editable)
    SWFCONV_STATE(multiLine)
    SWFCONV_STATE(selectableText)
    SWFCONV_STATE(supportsAutoCompletion)
    SWFCONV_STATE(searchEdit)
#undef SWFCONV_STATE
    return names;
}

// Appends the line of the node before those of its children, two spaces deeper per level. A null
// or invalid node leaves a placeholder line and ends its branch, because nothing more may be asked
// of it.
void Describe(QAccessibleInterface* node, int depth, QStringList& lines) {
    const QString indent(2 * depth, QLatin1Char(' '));
    if (node == nullptr || !node->isValid()) {
        lines << indent + QStringLiteral("(no object)");
        return;
    }
    const bool staticText = node->role() == QAccessible::StaticText;
    QStringList parts{QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role()))};
    parts << QStringLiteral("name=") + Quoted(node->text(QAccessible::Name));
    parts << QStringLiteral("description=") + Quoted(node->text(QAccessible::Description));
    parts << QStringLiteral("value=") + Quoted(node->text(QAccessible::Value));
    parts << QStringLiteral("help=") + Quoted(node->text(QAccessible::Help));
    QStringList states = StateNames(node->state());
    if (staticText) {
        states.removeAll(QStringLiteral("focusable"));
    }
    parts << QStringLiteral("states=[") + states.join(QLatin1Char(' ')) + QLatin1Char(']');
    if (QAccessibleTextInterface* text = node->textInterface()) {
        parts << QStringLiteral("text=") + Quoted(text->text(0, text->characterCount()));
    }
    if (node->editableTextInterface() != nullptr) {
        parts << QStringLiteral("editable");
    }
    if (node->valueInterface() != nullptr) {
        parts << QStringLiteral("value interface");
    }
    // An action interface without actions still prints "actions=[]", which tells it from an object
    // that has no such interface.
    if (QAccessibleActionInterface* actions = node->actionInterface()) {
        QStringList names = actions->actionNames();
        if (staticText) {
            names.removeAll(QAccessibleActionInterface::setFocusAction());
        }
        parts << QStringLiteral("actions=[") + names.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    lines << indent + parts.join(QLatin1Char(' '));
    for (int i = 0; i < node->childCount(); ++i) {
        Describe(node->child(i), depth + 1, lines);
    }
}

}  // namespace

// The result has no line break at its end; a null root gives the placeholder line alone.
QString AccessibleTree(QAccessibleInterface* root) {
    QStringList lines;
    Describe(root, 0, lines);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace swfconv::test
