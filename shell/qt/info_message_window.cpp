#include "info_message_window.h"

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
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Without a limit a word-wrapping label takes the whole screen width for a long name.
    label_->setMaximumWidth(480);

    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->setCenterButtons(true);
    buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
    // Escape rejects a dialog: here it means the same as OK.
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
