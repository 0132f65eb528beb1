#include "message_window.h"

#include <algorithm>

#include <QAccessible>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "message_accessibility.h"
#include "message_layout.h"
#include "wrapping_text.h"

namespace swfconv {

namespace {

// A short text stays on one line at least this wide, so that the caption stays legible; ordinary
// words wrap at a readable width.
constexpr int kShortestLine = 200;
constexpr int kReadableLine = 480;

}  // namespace

TMessageWindow::TMessageWindow(const QString& caption, const QString& text, TMessageIcon icon) : icon_(icon) {
    // Before any accessible object of the window or its children is made and kept.
    InstallMessageAccessibility();
    content_ = new QHBoxLayout;
    iconLabel_ = new QLabel;
    text_ = new TWrappingText(text);
    okButton_ = new QPushButton(QStringLiteral("OK"));
    setWindowTitle(caption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    okButton_->setDefault(true);
    okButton_->setAutoDefault(true);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal);
    buttons->setCenterButtons(true);
    buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
    // Escape rejects the window, which ends it just as OK does.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    // The icon's place is there without an icon too, hidden, as in a QMessageBox, so that an
    // assistive tool finds the text and the button where it finds them there.
    if (icon_ == miCritical) {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel_->setPixmap(style()
                                  ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                                  .pixmap(QSize(size, size), devicePixelRatio()));
    } else {
        iconLabel_->hide();
    }
    content_->addWidget(iconLabel_, 0, Qt::AlignTop);
    content_->addWidget(text_, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(content_);
    layout->addWidget(buttons);
}

QString TMessageWindow::Text() const {
    return text_->Text();
}

void TMessageWindow::showEvent(QShowEvent* event) {
    // What a QMessageBox tells assistive tools as it appears.
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return;
    }
    const QRect available = shown->availableGeometry();
    const QMargins margins = layout()->contentsMargins();
    int besideText = margins.left() + margins.right() + frameGeometry().width() - geometry().width();
    if (icon_ == miCritical) {
        besideText += iconLabel_->sizeHint().width() + content_->spacing();
    }
    text_->FitWidth(kShortestLine, kReadableLine, WidestMessageWindow(available.width()) - besideText);
    layout()->activate();

    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    // A window taller than the screen keeps its caption on it.
    frame.moveTop(std::max(frame.top(), available.top()));
    move(frame.topLeft());
}

}  // namespace swfconv
