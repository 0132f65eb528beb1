// The message window the run ends with, and the program's identity.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "executable_identity.h"
#include "info_message_window.h"
#include "qt_desktop.h"
#include "window_driver.h"

namespace swfconv::testing {
namespace {

// Long enough to need more than one line in the window, which the wrapping check relies on.
const QString kLongText = QString::fromUtf8(
    "Die SWF-Datei \"eine sehr lange Bezeichnung für einen Film mit vielen Wörtern darin.swf\" wurde "
    "komprimiert zu \"eine sehr lange Bezeichnung für einen Film mit vielen Wörtern darin_comp.swf\".");

// The callback copies the window's properties into seen and then clicks OK; the checks follow once
// ShowInfoMessage has returned.
TEST(InfoMessageTest, IsAModalCentredWindowWithWrappedTextNoIconAndOneOkButton) {
    // Most flags start out opposite to what is expected, so that a callback that finds nothing
    // does not pass.
    struct {
        bool shown = false;
        QString caption, text;
        bool modal = false;
        Qt::WindowModality modality = Qt::NonModal;
        QStringList buttonTexts;
        bool defaultButton = false;
        int labels = 0;
        bool labelHasPixmap = true, wordWrap = false;
        int textHeight = 0, lineHeight = 0;
        QRect frame, screen;
    } seen;
    WhenShown<TInfoMessageWindow>([&seen](TInfoMessageWindow& window) {
        const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        seen.shown = true;
        seen.caption = window.windowTitle();
        seen.text = window.Text();
        seen.modal = window.isModal();
        seen.modality = window.windowModality();
        for (const QPushButton* button : buttons) {
            seen.buttonTexts << button->text();
        }
        seen.defaultButton = window.OkButton()->isDefault();
        seen.labels = static_cast<int>(labels.size());
        // Without a label the pixmap flag stays true and the wrap flag false, and both checks
        // below fail instead of reading from an empty list.
        if (!labels.isEmpty()) {
            seen.labelHasPixmap = !labels.first()->pixmap().isNull();
            seen.wordWrap = labels.first()->wordWrap();
            seen.textHeight = labels.first()->height();
            seen.lineHeight = labels.first()->fontMetrics().lineSpacing();
        }
        seen.frame = window.frameGeometry();
        seen.screen = window.screen()->availableGeometry();
        ExpectClosedSoon(window);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
    TQtDesktop desktop(dkQtWidgets);
    desktop.ShowInfoMessage(kLongText.toStdString());

    ASSERT_TRUE(seen.shown);
    // The caption is the file name of the running executable, here the test program.
    EXPECT_EQ(seen.caption, QStringLiteral("swfconv_qt_tests"));
    EXPECT_EQ(seen.text, kLongText);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttonTexts, QStringList{"OK"});
    EXPECT_TRUE(seen.defaultButton);
    EXPECT_EQ(seen.labels, 1) << "the text's label only: no icon";
    EXPECT_FALSE(seen.labelHasPixmap);
    EXPECT_TRUE(seen.wordWrap);
    // With a line spacing of 17 pixels, for example, the label has to be at least 34 high.
    EXPECT_GE(seen.textHeight, 2 * seen.lineHeight) << "the long text wraps";
    EXPECT_LT(seen.frame.width(), seen.screen.width());
    // Halving odd sizes rounds, so the two centres may lie up to two pixels apart, both directions
    // added together.
    EXPECT_LE((seen.frame.center() - seen.screen.center()).manhattanLength(), 2) << "centred on the screen";
}

struct TDismissCase {
    const char* label;
    Qt::Key key;
};

// GoogleTest finds this function through the namespace of its argument and prints the label where
// it would otherwise print the bytes of the struct.
void PrintTo(const TDismissCase& row, std::ostream* out) {
    *out << row.label;
}

class InfoMessageDismissTest : public ::testing::TestWithParam<TDismissCase> {};

// Reaching the last line already shows that the window closed; the flag shows that it had opened.
TEST_P(InfoMessageDismissTest, KeyClosesTheWindow) {
    bool shown = false;
    WhenShown<TInfoMessageWindow>([&shown](TInfoMessageWindow& window) {
        shown = true;
        ExpectClosedSoon(window);
        PressKey(window, GetParam().key);
    });
    TQtDesktop desktop(dkQtWidgets);
    desktop.ShowInfoMessage("Keine gültige SWF-Datei!");
    EXPECT_TRUE(shown);
}

// The label serves as the test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Rows, InfoMessageDismissTest,
                         ::testing::Values(TDismissCase{"Enter", Qt::Key_Return}, TDismissCase{"KeypadEnter", Qt::Key_Enter},
                                           TDismissCase{"Escape", Qt::Key_Escape}, TDismissCase{"Space", Qt::Key_Space}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(IdentityTest, TitleIsTheExecutablesFileName) {
    EXPECT_EQ(ApplicationTitle(), "swfconv_qt_tests");
}

// Checks each picture twice: as an embedded resource, where a missing file gives an empty image of
// another size, and through the icon. QIcon does not enlarge a picture beyond its own size, so an
// icon lacking the 256 pixel one would give a smaller pixmap.
TEST(IdentityTest, IconCarriesEverySizeCompiledIn) {
    const QIcon icon = ApplicationIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image(QStringLiteral(":/icons/swfconv-%1.png").arg(size));
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace swfconv::testing
