#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace swfconv {

// The modal message window: the text word-wrapped, no icon, one "OK" button that Enter and Escape
// both press, centred on the screen, captioned with the program's title.
class TInfoMessageWindow final : public QDialog {
    Q_OBJECT

public:
    TInfoMessageWindow(const QString& caption, const QString& text);

    QString Text() const;
    QPushButton* OkButton() const noexcept { return okButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* label_;
    QPushButton* okButton_;
};

}  // namespace swfconv
