#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace swfconv {

class TWrappingText;

enum class TMessageIcon { miNone, miCritical };
using enum TMessageIcon;

// The program's modal windows: the message a run ends with (no icon) and the failure report (the
// style's stop icon). The text is shown whole, wrapped, inside a window at most about two thirds
// of the screen wide that grows in height instead; one "OK" button that Enter and Escape both
// press; centred on the screen. Assistive tools find it as they find a QMessageBox: an alert,
// announced as it appears, whose text is a label (see message_accessibility.h).
class TMessageWindow final : public QDialog {
    Q_OBJECT

public:
    TMessageWindow(const QString& caption, const QString& text, TMessageIcon icon);

    QString Text() const;
    TMessageIcon Icon() const noexcept { return icon_; }
    QPushButton* OkButton() const noexcept { return okButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TMessageIcon icon_;
    QHBoxLayout* content_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    TWrappingText* text_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

}  // namespace swfconv
