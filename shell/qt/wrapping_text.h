#pragma once

#include <QString>
#include <QTextEdit>

namespace swfconv {

// A plain text shown like a label that the mouse can select from, but wrapped so that none of it is
// ever cut off: lines break at word boundaries, and inside a word that is longer than a line (a
// file name without spaces) wherever the line is full. Takes no keyboard focus, so Enter and
// Escape still reach its window. In a message window, assistive tools read it as a label.
class TWrappingText final : public QTextEdit {
    Q_OBJECT

public:
    explicit TWrappingText(const QString& text);

    // The text as given; toPlainText() would turn a non-breaking space into a plain one.
    QString Text() const { return text_; }

    // Fixes the widget's size to one that shows every line, at the width MessageTextWidth gives
    // for this text with narrowest, preferred and widest.
    void FitWidth(int narrowest, int preferred, int widest);

private:
    QString text_;
};

}  // namespace swfconv
