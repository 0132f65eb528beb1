#include "info_message_window.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace swfconv {

TInfoMessageWindow::TInfoMessageWindow(const QString& caption, const QString& text)
    : label_(new QLabel(text)), okButton_(new QPushButton(QStringLiteral("OK"))) {
    setWindowTitle(caption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A word-wrapping label shrinks to its longest word unless told how wide a line may be; a short
    // text stays on one line, a long one wraps at a readable width, and the caption stays legible.
    constexpr int kLongestLine = 480;
    constexpr int kShortestLine = 200;
    label_->ensurePolished();
    const QFontMetrics metrics = label_->fontMetrics();
    const int textWidth = metrics.horizontalAdvance(text) + metrics.averageCharWidth();
    label_->setMinimumWidth(std::clamp(textWidth, kShortestLine, kLongestLine));
    label_->setMaximumWidth(kLongestLine);

    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->setCenterButtons(true);
    buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
    // Escape rejects the window, which ends it just as OK does.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label_);
    layout->addWidget(buttons);
}

QString TInfoMessageWindow::Text() const {
    return label_->text();
}

void TInfoMessageWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* shown = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(shown->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace swfconv
