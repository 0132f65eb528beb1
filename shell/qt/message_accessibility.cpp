/*
 * Gives Qt's accessibility layer its own interfaces for the message window and its wrapping text.
 * InstallMessageAccessibility registers one factory, which picks the interface by class name. Both
 * interfaces read the text from the widget at each query and leave what they don't override to
 * QAccessibleWidget.
 */
#include "message_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "message_window.h"
#include "wrapping_text.h"

namespace swfconv {

namespace {

class TMessageWindowAccessible final : public QAccessibleWidget {
public:
    explicit TMessageWindowAccessible(TMessageWindow* window) : QAccessibleWidget(window, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override {
        // The name is left to the base class, which falls back to the window title.
        if (kind == QAccessible::Value) {
            return static_cast<const TMessageWindow*>(widget())->Text();
        }
        return QAccessibleWidget::text(kind);
    }
};

// A label: read by its name, with nothing inside it to walk into.
class TWrappingTextAccessible final : public QAccessibleWidget {
public:
    explicit TWrappingTextAccessible(TWrappingText* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        // An accessible name set on the widget wins over the shown text.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<const TWrappingText*>(widget())->Text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // These four overrides must agree, or a tool could reach a child that the count denies.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* MessageAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(TMessageWindow::staticMetaObject.className())) {
        if (auto* window = qobject_cast<TMessageWindow*>(object)) {
            return new TMessageWindowAccessible(window);
        }
    }
    if (className == QLatin1String(TWrappingText::staticMetaObject.className())) {
        if (auto* text = qobject_cast<TWrappingText*>(object)) {
            return new TWrappingTextAccessible(text);
        }
    }
    // Null lets Qt go on to other factories and to the names of the object's base classes.
    return nullptr;
}

}  // namespace

void InstallMessageAccessibility() {
    // The static's initializer runs once, even under concurrent calls, so the factory is
    // registered once.
    static const bool installed = [] {
        QAccessible::installFactory(MessageAccessibleFactory);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace swfconv
