#include "qt_desktop.h"

#include <QFile>
#include <QStringList>

#include "executable_identity.h"
#include "failure_report.h"
#include "message_window.h"
#include "output_path.h"
#include "swfconv_icon_sizes.h"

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
    TMessageWindow window(QString::fromStdString(ApplicationTitle()), QString::fromStdString(text), miNone);
    window.exec();
}

QString FailureReportDisplayText(const Exception& failure) {
    const std::string moduleFileName = ExtractFileName(ExecutablePath());
    QString text = QString::fromStdString(FailureReportText(failure, moduleFileName));
    // Qt shows a carriage return as a glyph of its own.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The closing line break would only add an empty last line, and hand a screen reader a stray
    // line break at the end of what it reads.
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}

void TQtDesktop::ShowFailureReport(const Exception& failure) {
    // A window of our own rather than QMessageBox, whose label cannot break a long path and so
    // grows past the screen's edge.
    TMessageWindow report(QString::fromUtf8(kFailureReportTitle), FailureReportDisplayText(failure), miCritical);
    report.setWindowModality(Qt::ApplicationModal);
    report.exec();
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addFile(QStringLiteral(":/icons/swfconv-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace swfconv
