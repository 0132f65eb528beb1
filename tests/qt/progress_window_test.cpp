// The progress window itself, shown by the desktop for work that reports a share and then waits for
// the user: how it lays out its text on a small screen, and what a screen reader reads of it beside
// a QProgressDialog with the same caption, text and value.

#include <chrono>
#include <string>
#include <thread>

#include <QAccessible>
#include <QLabel>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "accessible_tree.h"
#include "conversion_run.h"
#include "executable_identity.h"
#include "named_row.h"
#include "progress.h"
#include "progress_window.h"
#include "qt_desktop.h"
#include "swf_files.h"
#include "qt_files.h"
#include "window_driver.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// Shared by both sides of the comparison: the work reports it, ReadWhileShown waits for it, and
// the twin dialog is set to it.
constexpr int kReportedShare = 42;

// Work as a long conversion does it: reports a share, then goes on until the user cancels.
void WorkUntilCancelled(TProgressSink& progress) {
    progress.ShowShare(kReportedShare);
    while (!progress.CancelRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only a cancel gets here, so the exception that EXPECT_THROW in ReadWhileShown expects shows
    // that one reached the work.
    throw TConversionCancelled();
}

// Runs that work through the desktop with text, runs read on its progress window once the window
// shows the share, then cancels with Escape.
void ReadWhileShown(const std::string& text, const std::function<void(TProgressWindow&)>& read) {
    bool shown = false;
    // Set up before the run, because RunWithProgress blocks until the work ends; the timer behind
    // WhenShown then calls this from the event loop.
    WhenShown<TProgressWindow>([&shown, &read](TProgressWindow& window) {
        shown = true;
        // Waiting here keeps events flowing, so the share can arrive. EXPECT rather than ASSERT
        // lets a failure still go on to the Escape below, without which the work would not end.
        EXPECT_TRUE(QTest::qWaitFor([&window] { return window.value() == kReportedShare; }, kWindowWaitMilliseconds))
            << "the window never showed the share";
        read(window);
        // Armed before the key, since the window may no longer exist once Escape has been handled.
        ExpectClosedSoon(window);
        PressKey(window, Qt::Key_Escape);
    });
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_THROW(desktop.RunWithProgress(text, WorkUntilCancelled), TConversionCancelled);
    EXPECT_TRUE(shown) << "no progress window appeared";
}

struct TLayoutCase {
    const char* name;
    std::string fileName;
    int minimumLines;
    int maximumLines;
};

class ProgressLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(ProgressLayoutTest, TheWholeTextIsOnScreenInAWindowAtMostTwoThirdsOfItsWidth) {
    const TLayoutCase& row = GetParam();
    const std::string text = ProgressText("/home/nutzer/Filme/" + row.fileName);
    // Filled while the window is open and judged after the run, so it holds copies and no pointers
    // into the window.
    struct {
        QString labelText, accessibleName;
        QRect frame, available, labelInWindow, client;
        QSize labelSize, textNeeds;
        int lineSpacing = 0;
    } seen;
    ReadWhileShown(text, [&seen](TProgressWindow& window) {
        const auto* label = window.findChild<QLabel*>();
        // A failed ASSERT leaves this lambda only; ReadWhileShown still cancels the run.
        ASSERT_NE(label, nullptr);
        seen.labelText = label->text();
        seen.accessibleName =
            QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label))->text(QAccessible::Name);
        seen.frame = window.frameGeometry();
        seen.available = window.screen()->availableGeometry();
        seen.labelInWindow = label->geometry();
        seen.client = window.rect();
        seen.labelSize = label->size();
        // What the label's own painting needs for its text at its width.
        seen.textNeeds = label->fontMetrics()
                             .boundingRect(QRect(0, 0, label->width(), 1 << 20), Qt::TextWordWrap, label->text())
                             .size();
        seen.lineSpacing = label->fontMetrics().lineSpacing();
    });

    const QString expected = QString::fromStdString(text);
    QString shownText = seen.labelText;
    // Zero-width spaces may stand in the label to let a long name wrap. The accessible name is
    // compared without this removal, so it must hold none.
    shownText.remove(QChar(u'\u200B'));
    EXPECT_EQ(shownText, expected) << "the label shows the text, break opportunities aside";
    EXPECT_EQ(seen.accessibleName, expected) << "a screen reader reads the text as it is";
    EXPECT_TRUE(seen.available.contains(seen.frame)) << "the window lies inside the screen";
    // With 1024 available pixels the frame may be 682 + 8 = 690 wide.
    EXPECT_LE(seen.frame.width(), seen.available.width() * 2 / 3 + 8) << "about two thirds of the screen at most";
    EXPECT_TRUE(seen.client.contains(seen.labelInWindow)) << "the label lies inside the window";
    EXPECT_LE(seen.textNeeds.width(), seen.labelSize.width()) << "a line is wider than the label";
    EXPECT_LE(seen.textNeeds.height(), seen.labelSize.height()) << "the label is too low for its lines";
    // Division rounds down: 47 pixels at a spacing of 15 count as 3 lines.
    const int lines = seen.textNeeds.height() / seen.lineSpacing;
    EXPECT_GE(lines, row.minimumLines);
    EXPECT_LE(lines, row.maximumLines);
}

// The longer names get a range, as the font decides where their lines break.
const TLayoutCase kLayoutRows[] = {
    {.name = "ShortNameStaysOnOneLine", .fileName = "intro.swf", .minimumLines = 1, .maximumLines = 1},
    {.name = "NameOf73CharactersWrapsBetweenWords",
     .fileName = "Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf",
     .minimumLines = 2,
     .maximumLines = 3},
    {.name = "NameOf250CharactersWithoutSpacesBreaksInside",
     .fileName = NameWithoutSpaces(250),
     .minimumLines = 3,
     .maximumLines = 8},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProgressLayoutTest, ::testing::ValuesIn(kLayoutRows),
                         ::testing::PrintToStringParamName());

struct TTwinCase {
    const char* name;
    std::string fileName;
};

class ProgressDialogTwinTest : public ::testing::TestWithParam<TTwinCase> {};

TEST_P(ProgressDialogTwinTest, AScreenReaderReadsTheWindowAsAProgressDialog) {
    const std::string text = ProgressText("/home/nutzer/Filme/" + GetParam().fileName);
    QString ours;
    ReadWhileShown(text, [&ours](TProgressWindow& window) {
        ours = AccessibleTree(QAccessible::queryAccessibleInterface(&window));
    });

    // The dialog as the documentation has a program use one, with the same caption, text and value.
    QString twin;
    QProgressDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(ApplicationTitle()));
    dialog.setLabelText(QString::fromStdString(text));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    WhenShown<QProgressDialog>([&twin](QProgressDialog& shown) {
        twin = AccessibleTree(QAccessible::queryAccessibleInterface(&shown));
        ExpectClosedSoon(shown);
        PressKey(shown, Qt::Key_Escape);
    });
    dialog.setValue(kReportedShare);
    dialog.exec();

    ASSERT_FALSE(twin.isEmpty());
    // One difference on purpose: Qt makes the twin's Cancel its default button, which Return
    // presses; ours is none, so that Return cannot throw the work away.
    const QRegularExpression defaultButton(QStringLiteral("^(\\s*Button .*states=\\[[^]]*?) ?defaultButton"),
                                           QRegularExpression::MultilineOption);
    ASSERT_TRUE(defaultButton.match(twin).hasMatch()) << twin.toStdString();
    EXPECT_FALSE(defaultButton.match(ours).hasMatch()) << ours.toStdString();
    twin.replace(defaultButton, QStringLiteral("\\1"));
    EXPECT_EQ(ours.toStdString(), twin.toStdString());
}

// With the long name, break characters added to the label could show as a difference from the
// twin.
const TTwinCase kTwinRows[] = {
    {.name = "ShortName", .fileName = "intro.swf"},
    {.name = "NameOf250CharactersWithoutSpaces", .fileName = NameWithoutSpaces(250)},
};

INSTANTIATE_TEST_SUITE_P(Rows, ProgressDialogTwinTest, ::testing::ValuesIn(kTwinRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
