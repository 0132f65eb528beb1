#pragma once

#include <QProgressDialog>
#include <QString>

namespace swfconv {

// How long work may take before its progress window appears.
inline constexpr int kProgressWindowDelayMilliseconds = 1000;

// The window a long conversion shows: Qt's own progress dialog, captioned like the program's other
// windows, with a label that names the file, the share done from 0 to 100 and Qt's Cancel button;
// Escape and the window's close button cancel as well (canceled()), which hides it. Return and
// keypad Enter do nothing: the window has nothing to confirm, so its Cancel is no default button,
// not even once it has the focus, as in a dialog without one. It appears by itself
// kProgressWindowDelayMilliseconds after it was made, unless it is gone by then, and is
// application modal. The label wraps, inside a word too long for a line as well, so that the
// window stays at most about two thirds of the screen wide. While it is shown, the application's
// override cursor, if one is set, is the busy cursor that still takes clicks.
class TProgressWindow final : public QProgressDialog {
    Q_OBJECT

public:
    TProgressWindow(const QString& caption, const QString& text);

    // The label's text as given, without the break opportunities put into long words.
    QString Text() const { return text_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString text_;
};

}  // namespace swfconv
