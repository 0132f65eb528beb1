/*
 * Shows a text in a fixed-size widget with every line visible. The constructor strips the text
 * edit of its frame, scroll bars and background; FitWidth then measures the text, gets a width
 * from MessageTextWidth and fixes the height to match. The size is not recomputed afterwards, so a
 * changed font needs another FitWidth.
 */
#include "wrapping_text.h"

#include <cmath>
#include <memory>

#include <QTextDocument>
#include <QTextOption>

#include "message_layout.h"

namespace swfconv {

TWrappingText::TWrappingText(const QString& text) : text_(text) {
    setPlainText(text);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // The window's own background and text colour, as a label has them.
    viewport()->setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    setPalette(colours);
}

void TWrappingText::FitWidth(int narrowest, int preferred, int widest) {
    // Measured on a copy, so that the shown document keeps its own wrapping.
    const std::unique_ptr<QTextDocument> probe(document()->clone());
    probe->setDefaultFont(font());
    // The widget's own mode may break inside words, which would hide how wide the longest word is.
    QTextOption wordsOnly = probe->defaultTextOption();
    wordsOnly.setWrapMode(QTextOption::WordWrap);
    probe->setDefaultTextOption(wordsOnly);
    probe->setTextWidth(-1);
    const int natural = static_cast<int>(std::ceil(probe->idealWidth()));
    // No width at all gave the longest unwrapped line; width 0 breaks at every chance, leaving the
    // widest word.
    probe->setTextWidth(0);
    const int longestWord = static_cast<int>(std::ceil(probe->idealWidth()));

    const int width = MessageTextWidth(natural, longestWord, narrowest, preferred, widest);
    setLineWrapMode(FixedPixelWidth);
    setLineWrapColumnOrWidth(width);
    // The height read next depends on this width.
    document()->setTextWidth(width);
    setFixedSize(width, static_cast<int>(std::ceil(document()->size().height())));
}

}  // namespace swfconv
