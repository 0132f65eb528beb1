#include "qt_desktop.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include "executable_identity.h"
#include "failure_report.h"
#include "info_message_window.h"
#include "output_path.h"

namespace swfconv {

std::optional<std::string> TQtDesktop::ChooseSwfFile() {
    TSwfFileDialog dialog(dialogKind_);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.size() != 1) {
        return std::nullopt;
    }
    return QFile::encodeName(chosen.first()).toStdString();
}

void TQtDesktop::ShowInfoMessage(const std::string& text) {
    TInfoMessageWindow window(QString::fromStdString(ApplicationTitle()), QString::fromStdString(text));
    window.exec();
}

QString FailureReportDisplayText(const Exception& failure) {
    const std::string moduleFileName = ExtractFileName(ExecutablePath());
    QString text = QString::fromStdString(FailureReportText(failure, moduleFileName));
    // A label shows a carriage return as a glyph of its own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void TQtDesktop::ShowFailureReport(const Exception& failure) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kFailureReportTitle), FailureReportDisplayText(failure),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/swfconv-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace swfconv
