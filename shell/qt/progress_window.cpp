#include "progress_window.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>

#include "message_layout.h"

namespace swfconv {

namespace {

// A break opportunity that shows nothing.
constexpr char16_t kZeroWidthSpace = u'\u200B';
// As in the message window: a short text stays on one line at least this wide, so that the caption
// stays legible; ordinary words wrap at a readable width.
constexpr int kShortestLine = 200;
constexpr int kReadableLine = 480;

// The dialog's label, as wide as the message window's rule has its text (MessageTextWidth) and as
// high as its lines then need, rather than the narrow block a word-wrapping QLabel picks itself.
class TProgressLabel final : public QLabel {
public:
    explicit TProgressLabel(int widest) : widest_(widest) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

    QSize sizeHint() const override {
        // Measured as the label paints: with qt_format_text's metrics, not the bare advances.
        const QFontMetrics metrics = fontMetrics();
        int longestWord = 0;
        for (const QString& word : text().split(QLatin1Char(' '))) {
            longestWord = std::max(longestWord, metrics.size(Qt::TextSingleLine, word).width());
        }
        // A word wider than widest has its break opportunities (BreakableText).
        const int width = MessageTextWidth(metrics.size(Qt::TextSingleLine, text()).width(),
                                           std::min(longestWord, widest_), kShortestLine, kReadableLine, widest_);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int widest_;
};

// text with a break opportunity between the characters of every word wider than width, so that a
// word-wrapping label can break it where its line is full, as the message window breaks a name.
QString BreakableText(const QString& text, const QFontMetrics& metrics, int width) {
    QString breakable;
    qsizetype wordStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace()) {
            continue;
        }
        const QString word = text.mid(wordStart, i - wordStart);
        if (metrics.horizontalAdvance(word) <= width) {
            breakable += word;
        } else {
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
            qsizetype from = 0;
            for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
                if (from > 0) {
                    breakable += QChar(kZeroWidthSpace);
                }
                breakable += word.mid(from, to - from);
                from = to;
            }
        }
        if (i < text.size()) {
            breakable += text.at(i);
        }
        wordStart = i + 1;
    }
    return breakable;
}

}  // namespace

TProgressWindow::TProgressWindow(const QString& caption, const QString& text) : text_(text) {
    setWindowTitle(caption);
    // A role of its own: it shares its title with the message that follows it, and a window manager
    // that keeps places by role (or a script that drives the program) can still tell them apart.
    setWindowRole(QStringLiteral("progress"));
    setWindowModality(Qt::ApplicationModal);
    // Shown until the work ends, at 100 percent too: the output's commit follows.
    setAutoReset(false);
    setAutoClose(false);
    setMinimumDuration(kProgressWindowDelayMilliseconds);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const int margins = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this) +
                        style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    const int widest = std::max(
        (screen != nullptr ? WidestMessageWindow(screen->availableGeometry().width()) : kReadableLine) - margins,
        kShortestLine);
    auto* label = new TProgressLabel(widest);
    // Where Qt's own label stands.
    label->setAlignment(Qt::Alignment(style()->styleHint(QStyle::SH_ProgressDialog_TextLabelAlignment, nullptr, this)));
    const QString breakable = BreakableText(text, label->fontMetrics(), widest);
    if (breakable != text) {
        // A screen reader reads the name as it is, not its break opportunities.
        label->setAccessibleName(text);
    }
    label->setText(breakable);
    setLabel(label);
    // First among the dialog's children again, where Qt's own label stood: a screen reader reads
    // the children in this order.
    label->lower();
    // QDialog makes its first auto-default button the default, which Return then presses: here
    // that would throw the work away on the key a user presses to confirm.
    if (auto* cancel = findChild<QPushButton*>()) {
        cancel->setAutoDefault(false);
        cancel->setDefault(false);
    }
    // Starts the clock of minimumDuration afresh.
    setValue(0);
}

void TProgressWindow::keyPressEvent(QKeyEvent* event) {
    // Swallowed rather than passed on: nothing of this window is pressed by the key that confirms.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}

void TProgressWindow::showEvent(QShowEvent* event) {
    QProgressDialog::showEvent(event);
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
    }
}

void TProgressWindow::hideEvent(QHideEvent* event) {
    if (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    }
    QProgressDialog::hideEvent(event);
}

}  // namespace swfconv
