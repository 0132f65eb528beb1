#include "qt_desktop.h"

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTimer>

#include "background_work.h"
#include "executable_identity.h"
#include "failure_report.h"
#include "message_window.h"
#include "output_path.h"
#include "progress_window.h"
#include "swfconv_icon_sizes.h"

namespace swfconv {

namespace {

// How often the progress window takes the share the work reported.
constexpr int kProgressPollMilliseconds = 100;

// The application's cursor for as long as it lives, over every window of the program.
class TOverrideCursor {
public:
    explicit TOverrideCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~TOverrideCursor() { QGuiApplication::restoreOverrideCursor(); }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;
};

}  // namespace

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

void TQtDesktop::RunWithProgress(const std::string& text, const TConversionWork& work) {
    // From the chosen file until the message or the report, which show the normal cursor again.
    const TOverrideCursor busy(Qt::WaitCursor);
    QEventLoop loop;
    TProgressWindow window(QString::fromStdString(ApplicationTitle()), QString::fromStdString(text));
    TBackgroundWork background(work,
                               [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    QObject::connect(&window, &QProgressDialog::canceled, &loop, [&background] { background.Cancel(); });
    QTimer poll;
    poll.setInterval(kProgressPollMilliseconds);
    // Only once shown: a value set earlier would let the dialog guess the work long and show early.
    QObject::connect(&poll, &QTimer::timeout, &window, [&window, &background] {
        if (window.isVisible()) {
            window.setValue(background.Share());
        }
    });
    poll.start();
    loop.exec();
    background.Finish();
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
