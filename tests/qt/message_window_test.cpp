// The windows a run ends with, the message and the failure report, and the program's identity.

#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "accessible_tree.h"
#include "conversion_run.h"
#include "executable_identity.h"
#include "failure_report.h"
#include "failures.h"
#include "message_window.h"
#include "named_row.h"
#include "qt_desktop.h"
#include "swf_files.h"
#include "window_driver.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// Opens message and failure windows through TQtDesktop and checks their layout, their keys and
// what a screen reader gets from them. A window test registers a handler with WhenShown first,
// because the desktop call that follows holds the test until the modal window is dismissed. The
// handler runs while the window is open, copies what it needs into local variables, calls
// ExpectClosedSoon and then dismisses the window by key or click. Checks on the copies follow once
// the desktop call has returned. The parameterized tests take their cases from row tables, and the
// last two tests need no window.
const QString kLongText = QString::fromUtf8(
    "Die SWF-Datei \"eine sehr lange Bezeichnung für einen Film mit vielen Wörtern darin.swf\" wurde "
    "komprimiert zu \"eine sehr lange Bezeichnung für einen Film mit vielen Wörtern darin_comp.swf\".");

TEST(MessageWindowTest, IsAModalCentredWindowWithWrappedTextNoIconAndOneOkButton) {
    // Filled by the handler while the window exists and checked after it is gone. The defaults
    // matter: if no window appears, shown stays false and the ASSERT_TRUE below stops the test
    // before the other values are compared.
    struct {
        bool shown = false;
        QString caption, text;
        bool modal = false;
        Qt::WindowModality modality = Qt::NonModal;
        QStringList buttonTexts;
        bool defaultButton = false;
        int labelsShown = 0;
        int textHeight = 0, lineHeight = 0;
        QRect frame, screen;
    } seen;
    WhenShown<TMessageWindow>([&seen](TMessageWindow& window) {
        const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
        seen.shown = true;
        seen.caption = window.windowTitle();
        seen.text = window.Text();
        seen.modal = window.isModal();
        seen.modality = window.windowModality();
        for (const QPushButton* button : buttons) {
            seen.buttonTexts << button->text();
        }
        seen.defaultButton = window.OkButton()->isDefault();
        // The message itself stands in a QTextEdit, so a visible label here could only be
        // something extra, such as an icon.
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            seen.labelsShown += label->isVisible() ? 1 : 0;
        }
        if (const auto* text = window.findChild<QTextEdit*>()) {
            seen.textHeight = text->height();
            seen.lineHeight = text->fontMetrics().lineSpacing();
        }
        seen.frame = window.frameGeometry();
        seen.screen = window.screen()->availableGeometry();
        ExpectClosedSoon(window);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
    TQtDesktop desktop(dkQtWidgets);
    desktop.ShowInfoMessage(kLongText.toStdString());

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, QStringLiteral("swfconv_qt_tests"));
    EXPECT_EQ(seen.text, kLongText);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.buttonTexts, QStringList{"OK"});
    EXPECT_TRUE(seen.defaultButton);
    EXPECT_EQ(seen.labelsShown, 0) << "no icon";
    EXPECT_GE(seen.textHeight, 2 * seen.lineHeight) << "the long text wraps";
    EXPECT_LT(seen.frame.width(), seen.screen.width());
    // QRect::center() works in whole pixels, so a window centred as well as it can be may still be
    // off by one in each direction; the distance of 2 allows for that.
    EXPECT_LE((seen.frame.center() - seen.screen.center()).manhattanLength(), 2) << "centred on the screen";
}

// The text reads as a label to a screen reader, but the mouse still selects from it, for copying,
// and the keyboard focus stays on OK meanwhile.
TEST(MessageWindowTest, TheMouseSelectsFromTheTextAndOkKeepsTheFocus) {
    // Written by the handler, read after the window has closed.
    struct {
        bool shown = false;
        QString selected;
        bool okFocused = false;
    } seen;
    WhenShown<TMessageWindow>([&seen](TMessageWindow& window) {
        seen.shown = true;
        auto* text = window.findChild<QTextEdit*>();
        if (text == nullptr) {
            ADD_FAILURE() << "the window has no text view";
        } else {
            // A QTextEdit takes its mouse events on its viewport, so the presses go there and the
            // coordinates count from the viewport's corner.
            QWidget* area = text->viewport();
            // Half a line height down lands on the first line. Together with the press at x = 1,
            // the selection starts before the first character, which is why the selected text must
            // be a beginning of kLongText.
            const int y = text->fontMetrics().height() / 2;
            QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(1, y));
            QTest::mouseMove(area, QPoint(area->width() / 2, y));
            QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(area->width() / 2, y));
            seen.selected = text->textCursor().selectedText();
        }
        seen.okFocused = window.OkButton()->hasFocus();
        ExpectClosedSoon(window);
        // Space reaches OK only if OK still has the focus after the drag, so the closing itself
        // depends on what okFocused records.
        PressKey(window, Qt::Key_Space);
    });
    TQtDesktop desktop(dkQtWidgets);
    desktop.ShowInfoMessage(kLongText.toStdString());

    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.selected.isEmpty()) << "the mouse selected nothing";
    EXPECT_TRUE(kLongText.startsWith(seen.selected)) << seen.selected.toStdString();
    EXPECT_TRUE(seen.okFocused) << "OK keeps the focus, so that Space still presses it";
}

struct TDismissCase {
    const char* name;
    Qt::Key key;
};

class MessageWindowDismissTest : public ::testing::TestWithParam<TDismissCase> {};

TEST_P(MessageWindowDismissTest, KeyClosesTheWindow) {
    // Set by the handler; without this flag a run in which no window appeared would look the same
    // as a successful one.
    bool shown = false;
    WhenShown<TMessageWindow>([&shown](TMessageWindow& window) {
        shown = true;
        ExpectClosedSoon(window);
        PressKey(window, GetParam().key);
    });
    TQtDesktop desktop(dkQtWidgets);
    desktop.ShowInfoMessage("Keine gültige SWF-Datei!");
    EXPECT_TRUE(shown);
}

// Return is the main Enter key and Enter the one on the keypad; Qt reports them as different keys,
// so each has its own row.
const TDismissCase kDismissRows[] = {
    {.name = "Enter", .key = Qt::Key_Return},
    {.name = "KeypadEnter", .key = Qt::Key_Enter},
    {.name = "Escape", .key = Qt::Key_Escape},
    {.name = "Space", .key = Qt::Key_Space},
};

// The printed form of a row becomes the end of the test's name, so row names must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MessageWindowDismissTest, ::testing::ValuesIn(kDismissRows),
                         ::testing::PrintToStringParamName());

// ---- long names: the whole text stays readable on a small screen

std::string CompressedMessage(const std::string& name) {
    // Cuts the last four characters, taken to be ".swf", before adding the suffix: "intro.swf"
    // gives "intro_comp.swf". The name must therefore have at least four characters.
    return SuccessMessage(sfUncompressed, "/home/nutzer/Filme/" + name,
                          "/home/nutzer/Filme/" + name.substr(0, name.size() - 4) + "_comp.swf");
}

// How the window laid its text out, read while it is shown.
struct TLayoutSeen {
    bool shown = false;
    QString text;            // as the text view holds it
    QRect frame, available;  // the window with its frame, and the screen's room for windows
    QSize view;              // the text view's viewport
    bool viewInsideWindow = false;
    // Counts only lines that lie wholly inside the viewport, so a line cut off at an edge
    // contributes nothing and the total falls short of the text's length.
    int charactersOnVisibleLines = 0;
    QStringList lines;  // as laid out, for the failure messages
    int linesBrokenInsideAWord = 0;
};

// Must run while the window is shown, since it reads live geometry and the finished text layout.
// Without a text view it returns early with an empty text, which the caller's comparison then
// reports too.
TLayoutSeen ReadLayout(TMessageWindow& window) {
    TLayoutSeen seen;
    seen.shown = true;
    seen.frame = window.frameGeometry();
    seen.available = window.screen()->availableGeometry();
    const auto* view = window.findChild<QTextEdit*>();
    if (view == nullptr) {
        ADD_FAILURE() << "the window has no text view";
        return seen;
    }
    seen.text = view->toPlainText();
    seen.view = view->viewport()->size();
    // The viewport's corner is mapped into window coordinates first, because its own rectangle
    // starts at (0, 0) wherever it sits.
    seen.viewInsideWindow = window.rect().contains(QRect(view->viewport()->mapTo(&window, QPoint(0, 0)), seen.view));
    const QRect visible(QPoint(0, 0), seen.view);
    const QTextDocument& document = *view->document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout& layout = *block.layout();
        // Line positions are relative to their block, so the block's place in the document is
        // added. The result compares directly with the viewport's rectangle as long as the view is
        // not scrolled.
        const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Uses the width the characters really take; the line's nominal width is the room it
            // was given and would hide text that runs past the edge.
            const QRectF shown(origin + line.position(), QSizeF(line.naturalTextWidth(), line.height()));
            seen.lines << block.text().mid(line.textStart(), line.textLength());
            // Layout positions are fractional while the viewport has whole pixels, so a line that
            // ends 0.3 pixels below the edge still counts as visible.
            if (QRectF(visible).adjusted(-0.5, -0.5, 0.5, 0.5).contains(shown)) {
                seen.charactersOnVisibleLines += line.textLength();
            }
            // A line that starts neither after a space nor after a hyphen broke a word.
            const int start = line.textStart();
            // The first line of a block has no character before it and is treated as if a space
            // came first. A line that starts after an underscore or a slash does count as broken
            // inside a word.
            const QChar before = start > 0 ? block.text().at(start - 1) : QChar(u' ');
            if (!before.isSpace() && before != u'-') {
                ++seen.linesBrokenInsideAWord;
            }
        }
    }
    return seen;
}

struct TLongTextCase {
    const char* name;
    // Shows the window through the desktop and gives the text it must show whole.
    std::function<QString(TQtDesktop&)> show;
    // Chooses between two opposite checks: true demands that no line starts inside a word, false
    // demands that at least one does.
    bool wordsStayWhole;
};

class LongTextTest : public ::testing::TestWithParam<TLongTextCase> {};

TEST_P(LongTextTest, TheWholeTextIsOnScreenInAWindowAtMostTwoThirdsOfItsWidth) {
    const TLongTextCase& row = GetParam();
    TLayoutSeen seen;
    WhenShown<TMessageWindow>([&seen](TMessageWindow& window) {
        seen = ReadLayout(window);
        ExpectClosedSoon(window);
        PressKey(window, Qt::Key_Return);
    });
    TQtDesktop desktop(dkQtWidgets);
    // Returns only after the handler has closed the window, so seen is complete from here on.
    const QString expected = row.show(desktop);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, expected);
    const std::string lines = seen.lines.join(QStringLiteral("|\n")).toStdString();
    // Line breaks separate blocks and belong to no laid-out line, so they are subtracted: "ab\ncd"
    // has 5 characters and 1 break, leaving the 4 that stand on its two lines.
    EXPECT_EQ(seen.charactersOnVisibleLines, expected.size() - expected.count(QLatin1Char('\n')))
        << "every character stands on a line inside the text's visible area:\n"
        << lines;
    EXPECT_TRUE(seen.viewInsideWindow);
    EXPECT_TRUE(seen.available.contains(seen.frame)) << "the window lies inside the screen";
    // On a screen with 1200 available pixels the frame may be 800 + 8 = 808 wide.
    EXPECT_LE(seen.frame.width(), seen.available.width() * 2 / 3 + 8) << "about two thirds of the screen at most";
    EXPECT_LE((seen.frame.center() - seen.available.center()).manhattanLength(), 2) << "centred on the screen";
    if (row.wordsStayWhole) {
        EXPECT_EQ(seen.linesBrokenInsideAWord, 0) << "a name that fits on a line is not broken:\n" << lines;
    } else {
        EXPECT_GT(seen.linesBrokenInsideAWord, 0) << "a name wider than the window is broken inside:\n" << lines;
        EXPECT_GE(seen.lines.size(), 4) << "the window grew in height instead";
    }
}

QString ShowMessage(TQtDesktop& desktop, const std::string& name) {
    const std::string text = CompressedMessage(name);
    desktop.ShowInfoMessage(text);
    return QString::fromStdString(text);
}

QString ShowCreateFailure(TQtDesktop& desktop, const std::string& name) {
    // Replaces the four-character ending with nine characters, so a name of 250 becomes an output
    // name of 255.
    const std::string output = "/home/nutzer/Filme/" + name.substr(0, name.size() - 4) + "_comp.swf";
    const EFCreateError failure(CreateErrorMessage(output, "File name too long"));
    desktop.ShowFailureReport(failure);
    return FailureReportDisplayText(failure);
}

const TLongTextCase kLongTextRows[] = {
    {.name = "MessageNaming73Characters",
     .show =
         [](TQtDesktop& desktop) {
             // Has underscores but no space or hyphen, so it counts as one word and must stand
             // unbroken on a line.
             return ShowMessage(desktop, "Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf");
         },
     .wordsStayWhole = true},
    {.name = "MessageNaming250CharactersWithoutSpaces",
     .show = [](TQtDesktop& desktop) { return ShowMessage(desktop, NameWithoutSpaces(250)); },
     .wordsStayWhole = false},
    {.name = "FailureReportWithA250CharacterPath",
     .show = [](TQtDesktop& desktop) { return ShowCreateFailure(desktop, NameWithoutSpaces(250)); },
     .wordsStayWhole = false},
};

INSTANTIATE_TEST_SUITE_P(Rows, LongTextTest, ::testing::ValuesIn(kLongTextRows), ::testing::PrintToStringParamName());

// ---- what a screen reader reads: what it reads from a QMessageBox with the same text

// What a window was asked to show, for its QMessageBox twin.
struct TShownText {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
};

struct TTwinCase {
    const char* name;
    // Shows our window through the desktop and says what it showed.
    std::function<TShownText(TQtDesktop&)> show;
};

class MessageBoxTwinTest : public ::testing::TestWithParam<TTwinCase> {};

// The accessible tree of the first window of type Window to be shown while show runs, read while it
// is open and active; then Return closes it.
template <typename Window>
QString TreeWhileShown(const std::function<void()>& show) {
    // Stays empty if no such window appears, which the caller has to check for.
    QString tree;
    WhenShown<Window>([&tree](Window& window) {
        tree = AccessibleTree(QAccessible::queryAccessibleInterface(&window));
        ExpectClosedSoon(window);
        // OK is the default button in both kinds of window, so the same key closes either.
        PressKey(window, Qt::Key_Return);
    });
    show();
    return tree;
}

TEST_P(MessageBoxTwinTest, AScreenReaderReadsTheWindowAsTheMessageBox) {
    // Filled while our window is shown and then used to build the twin, so our window has to come
    // first.
    TShownText shown;
    const QString ours = TreeWhileShown<TMessageWindow>([&shown] {
        TQtDesktop desktop(dkQtWidgets);
        shown = GetParam().show(desktop);
    });
    const QString twin = TreeWhileShown<QMessageBox>([&shown] {
        QMessageBox box(shown.icon, shown.caption, shown.text, QMessageBox::Ok);
        // Keeps QMessageBox from guessing the format, which could turn text that looks like markup
        // into rich text.
        box.setTextFormat(Qt::PlainText);
        box.setEscapeButton(QMessageBox::Ok);
        box.exec();
    });
    // Two empty trees would be equal, so the comparison means something only once the twin is
    // known to have been read.
    ASSERT_FALSE(twin.isEmpty());
    EXPECT_EQ(ours.toStdString(), twin.toStdString());
}

TShownText ShowInfo(TQtDesktop& desktop, const std::string& text) {
    desktop.ShowInfoMessage(text);
    return {QMessageBox::NoIcon, QString::fromStdString(ApplicationTitle()), QString::fromStdString(text)};
}

// Critical is the icon the twin gets for a failure, where ShowInfo gives it none; the icon is part
// of what the two trees are compared on.
TShownText ShowReport(TQtDesktop& desktop, const Exception& failure) {
    desktop.ShowFailureReport(failure);
    return {QMessageBox::Critical, QString::fromUtf8(kFailureReportTitle), FailureReportDisplayText(failure)};
}

const TTwinCase kTwinRows[] = {
    {.name = "SuccessMessage",
     .show =
         [](TQtDesktop& desktop) {
             return ShowInfo(desktop,
                             SuccessMessage(sfUncompressed, "/home/nutzer/intro.swf", "/home/nutzer/intro_comp.swf"));
         }},
    {.name = "NotAnSwfFile", .show = [](TQtDesktop& desktop) { return ShowInfo(desktop, kNotSwfMessage); }},
    {.name = "MessageNaming250CharactersWithoutSpaces",
     .show = [](TQtDesktop& desktop) { return ShowInfo(desktop, CompressedMessage(NameWithoutSpaces(250))); }},
    {.name = "FailureReport",
     .show = [](TQtDesktop& desktop) { return ShowReport(desktop, EDecompressionError("Fehler")); }},
};

INSTANTIATE_TEST_SUITE_P(Rows, MessageBoxTwinTest, ::testing::ValuesIn(kTwinRows), ::testing::PrintToStringParamName());

// ---- the program's identity

TEST(IdentityTest, TitleIsTheExecutablesFileName) {
    EXPECT_EQ(ApplicationTitle(), "swfconv_qt_tests");
}

TEST(IdentityTest, IconCarriesEverySizeCompiledIn) {
    const QIcon icon = ApplicationIcon();
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // A missing resource loads as a null image of size 0 x 0 and fails here.
        const QImage image(QStringLiteral(":/icons/swfconv-%1.png").arg(size));
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
        // QIcon scales a pixmap down but not up, so a missing 256 would show here as a smaller
        // pixmap, whereas a missing 16 could be made from a larger one; the resource check above
        // covers that case.
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
}

}  // namespace
}  // namespace swfconv::test
