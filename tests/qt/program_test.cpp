// The whole program on Qt's real widgets: the dialog is answered, the windows are read.

#include <optional>
#include <string>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "file_stream.h"
#include "message_window.h"
#include "named_row.h"
#include "program.h"
#include "progress_window.h"
#include "qt_desktop.h"
#include "qt_files.h"
#include "swf_file_dialog.h"
#include "swf_files.h"
#include "window_driver.h"
#include "zlib_oracle.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// The title and module name the program takes from this test's executable.
const QString kTestTitle = QStringLiteral("swfconv_qt_tests");
// Spelled like the title but checked in another place: the title is expected as a window caption,
// the module name inside the text of a failure report.
const QString kTestModule = QStringLiteral("swfconv_qt_tests");

// The application's cursor shape, or Qt::ArrowCursor where none overrides the windows' own.
Qt::CursorShape ApplicationCursor() {
    // Null while the stack of override cursors is empty. An arrow from this function therefore
    // means either no override or an override with the arrow, and the tests treat both as the
    // normal cursor.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

// The class names of the dialogs the program shows, in the order they appear, while it lives.
class TShownDialogs final : public QObject {
public:
    // A filter on the application object sees an event before the widget it is meant for, so the
    // program needs no hook of its own. The application must exist by now, and the object must be
    // made before RunProgram to catch the first dialog.
    TShownDialogs() { qApp->installEventFilter(this); }
    ~TShownDialogs() override { qApp->removeEventFilter(this); }

    // Holds names with their namespace, as the meta-object gives them. A dialog shown twice is
    // listed twice, so comparing the whole list also rules out repeats.
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) != nullptr) {
            names << QString::fromLatin1(watched->metaObject()->className());
        }
        // False passes the event on; true would swallow it, and the dialog would miss its own show
        // event.
        return false;
    }
};

// Types the path into the dialog's file name field and presses Enter. afterwards, if given, runs
// once that much time has passed since.
void ChooseInDialog(const QString& path, int afterMilliseconds = 0, std::function<void()> afterwards = {}) {
    // Captures by value, because the handler runs inside the program's event loop, after this
    // function has returned and its parameters are gone.
    WhenShown<TSwfFileDialog>([path, afterMilliseconds, afterwards](TSwfFileDialog& dialog) {
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (nameField == nullptr) {
            ADD_FAILURE() << "the dialog has no file name field";
            // Without an answer the program would go on waiting in the dialog. The failure is
            // already recorded, so the run may end as a cancelled one.
            dialog.reject();
            return;
        }
        nameField->setFocus();
        nameField->setText(path);
        // Set up before the key press, since the press itself may already close the dialog.
        ExpectClosedSoon(dialog);
        QTest::keyClick(nameField, Qt::Key_Return);
        // The time counts from the return of the key press. The timer fires only when the program
        // lets events through, so a callback due during the work also depends on the program doing
        // that.
        if (afterwards) {
            QTimer::singleShot(afterMilliseconds, qApp, afterwards);
        }
    });
}

// Whether the program still holds the file against other openers.
bool IsHeld(const QString& path) {
    try {
        // The result is dropped at the end of the statement, so the probe does not itself keep the
        // file open for the next check.
        TFileStream::OpenForReading(path.toStdString());
        return false;
    } catch (const EFOpenError&) {
        // Every EFOpenError counts as held, whatever its cause; an exception of another type
        // leaves the function and fails the test.
        return true;
    }
}

// Filled while the message is open and compared after RunProgram has returned, because the state
// on disk and the lock may differ between the two moments.
struct TSeenWindow {
    bool shown = false;
    QString caption;
    QString text;
    QStringList folderContents;  // what was on disk while the window was open
    bool inputHeld = false;      // whether the input was still open then
    // The blank cursor is a shape that no test expects, so a value that was not recorded cannot
    // pass for a right one.
    Qt::CursorShape cursor = Qt::BlankCursor;
};

// Keeps references to seen and folder, so both must live until the program has ended; the path is
// copied.
void AnswerInfoMessage(TSeenWindow& seen, const QTemporaryDir& folder, const QString& inputPath) {
    WhenShown<TMessageWindow>([&seen, &folder, inputPath](TMessageWindow& window) {
        // Assigns all fields at once in the order of their declaration, so a field added to or
        // moved within the struct must be followed here. It comes before the click, as the window
        // and the lock may be gone afterwards.
        seen = {true, window.windowTitle(), window.Text(), NamesIn(folder), IsHeld(inputPath), ApplicationCursor()};
        ExpectClosedSoon(window);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
}

TEST(ProgramTest, CancellingTheDialogEndsWithStatusZeroAndWritesNothing) {
    QTemporaryDir folder;
    WriteBytes(folder.filePath("intro.swf"), PlainSwf(MovieLikeBytes(4000)));
    // The answer has to be registered before RunProgram, which returns only after the dialog is
    // done with; the same holds for the handlers in the other tests.
    WhenShown<TSwfFileDialog>([](TSwfFileDialog& dialog) {
        ExpectClosedSoon(dialog);
        PressKey(dialog, Qt::Key_Escape);
    });
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 0);
    EXPECT_EQ(NamesIn(folder), QStringList{"intro.swf"});
}

// Chooses how the output is compared. A plain file must match byte for byte. A compressed one is
// judged by its header and its inflated body, because different valid deflate streams can hold the
// same data. With ocNone the test stops after the checks of message and folder.
enum class TOutputCheck { ocCompressedOfBody, ocPlainOfBody, ocNone };
using enum TOutputCheck;

// One row is one run of the program. Members a row leaves out keep the defaults given here, and
// designated initializers must follow the order of declaration.
struct TConversionCase {
    const char* name;
    QString inputName;
    bool inputCompressed = false;
    const char* inputText = nullptr;  // for a file that is no SWF file; nullptr for an SWF file
    QString outputName;               // empty when nothing is written
    TOutputCheck check;
    QString message;
};

class ConversionThroughDialogTest : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(ConversionThroughDialogTest, WritesTheOtherFormAndNamesBothFiles) {
    const TConversionCase& row = GetParam();
    QTemporaryDir folder;
    const Bytes body = MovieLikeBytes(4000);
    const QString inputPath = folder.filePath(row.inputName);
    // A text takes precedence over inputCompressed, which counts only for SWF input.
    if (row.inputText != nullptr) {
        const std::string text = row.inputText;
        WriteBytes(inputPath, Bytes(text.begin(), text.end()));
    } else {
        WriteBytes(inputPath, row.inputCompressed ? CompressedSwf(body) : PlainSwf(body));
    }
    // Read back from disk before the run, to show at the end that converting leaves the input byte
    // for byte as it was.
    const Bytes inputBefore = ReadBytes(inputPath);

    ChooseInDialog(inputPath);
    TSeenWindow seen;
    AnswerInfoMessage(seen, folder, inputPath);
    // Declared before the desktop, hence destroyed after it, so the filter is in place for as long
    // as the desktop lives.
    TShownDialogs shown;
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 0);

    // Stops here if no message came, as the checks below would only compare default values.
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, kTestTitle);
    EXPECT_EQ(seen.text, row.message);
    // A run this short shows no progress window, and the message the normal cursor.
    EXPECT_EQ(shown.names, (QStringList{"swfconv::TSwfFileDialog", "swfconv::TMessageWindow"}));
    EXPECT_EQ(seen.cursor, Qt::ArrowCursor);
    // Shows that the wait cursor set during the work, if any, has been taken back and does not
    // outlast the run.
    EXPECT_EQ(ApplicationCursor(), Qt::ArrowCursor);
    QStringList expectedNames{row.inputName};
    if (!row.outputName.isEmpty()) {
        expectedNames << row.outputName;
    }
    // The lists are compared position by position. Sorting goes by character code, where the full
    // stop (0x2E) precedes the underscore (0x5F), so "intro.swf" comes before "intro_comp.swf".
    expectedNames.sort();
    EXPECT_EQ(seen.folderContents, expectedNames) << "the output is complete before the message";
    EXPECT_TRUE(seen.inputHeld) << "the input stays locked while the message is shown";
    EXPECT_FALSE(IsHeld(inputPath)) << "and is released at the end";
    EXPECT_EQ(NamesIn(folder), expectedNames);
    EXPECT_EQ(ReadBytes(inputPath), inputBefore);

    if (row.check == ocNone) {
        return;
    }
    const Bytes output = ReadBytes(folder.filePath(row.outputName));
    // The split below steps 8 bytes into the output and would run past the end of a shorter file,
    // so this has to end the test rather than just record a failure.
    ASSERT_GE(output.size(), 8u);
    const Bytes header(output.begin(), output.begin() + 8);
    const Bytes rest(output.begin() + 8, output.end());
    if (row.check == ocPlainOfBody) {
        EXPECT_EQ(output, PlainSwf(body));
    } else {
        // Both forms share the 8 header bytes except for the first: 'F' marks the plain form, 'C'
        // the compressed one. Version and length must stay the same, the length being that of the
        // uncompressed file even in the compressed form.
        Bytes expectedHeader = PlainSwf(body);
        expectedHeader.resize(8);
        expectedHeader[0] = 'C';
        EXPECT_EQ(header, expectedHeader);
        // Inflates only what follows the header, since the zlib stream starts at byte 8.
        EXPECT_EQ(ZlibInflate(rest), body);
    }
}

// The expected names show the rule: the suffix goes between base name and extension, and the
// extension keeps its case, so "INTRO.SWF" becomes "INTRO_comp.SWF".
const TConversionCase kConversionRows[] = {
    {.name = "PlainIsCompressed",
     .inputName = "intro.swf",
     .outputName = "intro_comp.swf",
     .check = ocCompressedOfBody,
     .message = QString::fromUtf8("Die SWF-Datei \"intro.swf\" wurde komprimiert zu \"intro_comp.swf\".")},
    {.name = "CompressedIsDecompressed",
     .inputName = "movie.swf",
     .inputCompressed = true,
     .outputName = "movie_decomp.swf",
     .check = ocPlainOfBody,
     .message = QString::fromUtf8("Die SWF-Datei \"movie.swf\" wurde dekomprimiert zu \"movie_decomp.swf\".")},
    {.name = "UpperCaseExtensionIsKept",
     .inputName = "INTRO.SWF",
     .outputName = "INTRO_comp.SWF",
     .check = ocCompressedOfBody,
     .message = QString::fromUtf8("Die SWF-Datei \"INTRO.SWF\" wurde komprimiert zu \"INTRO_comp.SWF\".")},
    {.name = "NonAsciiNameSurvivesTheRoundTrip",
     .inputName = QString::fromUtf8("Übung ä.swf"),
     .inputCompressed = true,
     .outputName = QString::fromUtf8("Übung ä_decomp.swf"),
     .check = ocPlainOfBody,
     .message = QString::fromUtf8("Die SWF-Datei \"Übung ä.swf\" wurde dekomprimiert zu \"Übung ä_decomp.swf\".")},
    {.name = "TextFileIsNoSwf",
     .inputName = "notes.txt",
     .inputText = "hello, world",
     .outputName = "",
     .check = ocNone,
     .message = QString::fromUtf8("Keine gültige SWF-Datei!")},
};

// The printed form of a row becomes the end of its test's name, so it must be unique within the
// suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ConversionThroughDialogTest, ::testing::ValuesIn(kConversionRows),
                         ::testing::PrintToStringParamName());

struct TFailureCase {
    const char* name;
    Bytes input;
    const char* kindName;
    const char* message;  // as the report shows it, full stop included
};

class FailureReportTest : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(FailureReportTest, ShowsKindModuleLocationAndMessageThenEndsWithStatusOne) {
    const TFailureCase& row = GetParam();
    QTemporaryDir folder;
    const QString inputPath = folder.filePath("broken.swf");
    WriteBytes(inputPath, row.input);

    ChooseInDialog(inputPath);
    TShownDialogs shown;
    // Most defaults are the opposite of what is expected: inputHeld starts as true because the
    // report must find the input closed, and modality starts as non-modal.
    struct {
        bool shown = false;
        QString title, text;
        TMessageIcon icon = miNone;
        bool iconShown = false, stopIcon = false;
        QStringList buttonTexts;
        bool defaultButton = false;
        Qt::WindowModality modality = Qt::NonModal;
        QStringList folderContents;
        bool inputHeld = true;
        Qt::CursorShape cursor = Qt::BlankCursor;
    } seen;
    WhenShown<TMessageWindow>([&seen, &folder, inputPath](TMessageWindow& report) {
        const QList<QLabel*> labels = report.findChildren<QLabel*>();
        seen.shown = true;
        seen.title = report.windowTitle();
        seen.text = report.Text();
        seen.icon = report.Icon();
        // Asks for exactly one label, the one with the icon. A second QLabel anywhere in the
        // window, even one holding text, would make this false.
        seen.iconShown = labels.size() == 1 && !labels.first()->pixmap().isNull();
        if (seen.iconShown) {
            const QPixmap shown = labels.first()->pixmap();
            // Fetches the icon from the report's own style and renders it below at the size shown,
            // so that the two images can be compared pixel by pixel whatever style is in use.
            const QIcon stop = report.style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &report);
            seen.stopIcon = shown.toImage() == stop.pixmap(shown.size()).toImage();
        }
        for (const QPushButton* button : report.findChildren<QPushButton*>()) {
            seen.buttonTexts << button->text();
        }
        seen.defaultButton = report.OkButton()->isDefault();
        seen.modality = report.windowModality();
        seen.folderContents = NamesIn(folder);
        seen.inputHeld = IsHeld(inputPath);
        seen.cursor = ApplicationCursor();
        ExpectClosedSoon(report);
        // Uses the keyboard where the info message is clicked, so closing the report also shows
        // that Return reaches its button.
        PressKey(report, Qt::Key_Return);
    });
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 1);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QString::fromUtf8("Anwendungsfehler"));
    EXPECT_EQ(seen.icon, miCritical);
    EXPECT_TRUE(seen.iconShown) << "an icon beside the text";
    EXPECT_TRUE(seen.stopIcon) << "the style's stop icon";
    EXPECT_EQ(seen.buttonTexts, QStringList{"OK"});
    EXPECT_TRUE(seen.defaultButton);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.cursor, Qt::ArrowCursor) << "the report shows the normal cursor";
    // The address differs between runs, so only its form is fixed: sixteen hexadecimal digits in
    // upper case. The message is escaped because its full stop would otherwise match any
    // character, and \z, unlike $, also refuses a line break at the end. The second row expects
    // "Exception EReadError in Modul swfconv_qt_tests bei", the digits, a full stop, a line break
    // and "Stream-Lesefehler."
    const QRegularExpression expected(QStringLiteral("^Exception %1 in Modul %2 bei [0-9A-F]{16}\\.\n%3\\z")
                                          .arg(row.kindName, kTestModule, QRegularExpression::escape(row.message)));
    EXPECT_TRUE(expected.match(seen.text).hasMatch()) << seen.text.toStdString();
    EXPECT_EQ(shown.names, (QStringList{"swfconv::TSwfFileDialog", "swfconv::TMessageWindow"}));
    EXPECT_EQ(seen.folderContents, QStringList{"broken.swf"}) << "every stream is released before the report";
    EXPECT_FALSE(seen.inputHeld) << "the input is closed before the report";
    EXPECT_EQ(NamesIn(folder), QStringList{"broken.swf"});
}

Bytes CorruptCompressedSwf() {
    Bytes file = CompressedSwf(MovieLikeBytes(4000));
    // Starts after the header, so the file still announces itself as compressed and the error
    // arises in the body. The low half of a zlib stream's first byte names the method, 8 for
    // deflate; 8 xor 0xA gives 2, so the stream is refused at its start.
    for (std::size_t i = 8; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(file[i] ^ 0x5A);
    }
    return file;
}

// The second row has a valid signature but ends after five of the eight header bytes, so reading
// the header fails before any body is reached.
const TFailureCase kFailureRows[] = {
    {.name = "CorruptCompressedBody",
     .input = CorruptCompressedSwf(),
     .kindName = "EDecompressionError",
     .message = "Fehler."},
    {.name = "PlainFileShorterThanItsHeader",
     .input = {'F', 'W', 'S', 10, 0},
     .kindName = "EReadError",
     .message = "Stream-Lesefehler."},
};

INSTANTIATE_TEST_SUITE_P(Rows, FailureReportTest, ::testing::ValuesIn(kFailureRows),
                         ::testing::PrintToStringParamName());

// ---- a conversion that takes seconds

// What a long run's progress window showed.
struct TSeenProgress {
    bool shown = false;
    QString caption, text, cancelText;
    // Start at -1, outside the range of 0 to 100 expected of the window, so that a minimum nobody
    // recorded is not taken for 0.
    int minimum = -1, maximum = -1;
    Qt::WindowModality modality = Qt::NonModal;
    Qt::CursorShape cursorBefore = Qt::BlankCursor;  // half a second after the file was chosen
    Qt::CursorShape cursor = Qt::BlankCursor;        // over the progress window
    // Values read one after the other while the work goes on; the first above 0.
    int firstValue = -1, laterValue = -1;
};

// Records the progress window and two rising values it shows, then acts on it, at the latest once
// the values have had twice the time a window is waited for.
void WatchProgressWindow(TSeenProgress& seen, std::function<void(TProgressWindow&)> act) {
    WhenShown<TProgressWindow>([&seen, act](TProgressWindow& window) {
        seen.shown = true;
        seen.caption = window.windowTitle();
        seen.text = window.Text();
        seen.minimum = window.minimum();
        seen.maximum = window.maximum();
        seen.modality = window.windowModality();
        seen.cursor = ApplicationCursor();
        // Without a button the text stays empty and the test's comparison fails, instead of a null
        // pointer ending the whole test program.
        if (const auto* cancel = window.findChild<QPushButton*>()) {
            seen.cancelText = cancel->text();
        }
        // Read by a timer of its own instead of waited for here: this may run inside the events
        // the window's own update lets through, and that update cannot come again until it returns.
        auto* reader = new QTimer(&window);
        reader->setInterval(10);
        QElapsedTimer reading;
        reading.start();
        // The clock is copied with its start time, so the copy measures from the same moment
        // although the original is gone by then. Naming the window as context cuts the connection
        // when the window is destroyed.
        QObject::connect(reader, &QTimer::timeout, &window, [&seen, act, &window, reader, reading] {
            const int value = window.value();
            // Values read as 0, 0, 3, 3, 4 give firstValue 3 and laterValue 4: zeros and repeats
            // are passed over, and a jump of several steps counts as well.
            if (seen.firstValue < 0 && value > 0) {
                seen.firstValue = value;
            } else if (seen.firstValue >= 0 && value > seen.firstValue) {
                seen.laterValue = value;
            }
            // On expiry act still runs, so a share that stands still does not leave the window
            // open; laterValue is then -1 and the test's comparison fails.
            if (seen.laterValue >= 0 || reading.hasExpired(2 * kWindowWaitMilliseconds)) {
                // Stopped before act, which may close the window or let events through: another
                // tick would run act a second time. Deletion is put off because this code runs
                // inside the timer's own signal.
                reader->stop();
                reader->deleteLater();
                act(window);
            }
        });
        reader->start();
    });
}

// Three ways for a user to give up, which must all lead to the same end.
enum class TCancelWay { cwCancelButton, cwEscapeKey, cwCloseButton };
using enum TCancelWay;

struct TCancelCase {
    const char* name;
    TCancelWay way;
};

class ProgressCancelTest : public ::testing::TestWithParam<TCancelCase> {};

// Closes every message as it shows, while it lives: a message after a cancel means that the cancel
// came too late, which must fail the test (the dialogs shown say so), not leave it waiting for a user.
class TMessageCloser final : public QObject {
public:
    TMessageCloser() { qApp->installEventFilter(this); }
    ~TMessageCloser() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* message = qobject_cast<TMessageWindow*>(watched);
            message != nullptr && event->type() == QEvent::Show) {
            // Waits for the next pass of the event loop, as the window is still in the middle of
            // its show event here. With the message as context, the call is dropped if the window
            // is destroyed first.
            QTimer::singleShot(0, message, [message] { message->close(); });
        }
        return false;
    }
};

// 64 MiB that take about forty seconds at level 9: the run is still at work when the test cancels
// it, on a loaded machine and under the sanitizers too. (A cancel ends it at its next step.)
TEST_P(ProgressCancelTest, TheWindowShowsARisingShareAndCancelEndsLikeACancelledDialog) {
    QTemporaryDir folder;
    const QString inputPath = folder.filePath("film.swf");
    const Bytes input = PlainSwf(SlowToCompressBytes(64u << 20));
    WriteBytes(inputPath, input);
    const Bytes older = ToBytes("an older output that must stay");
    // Puts a file under the output's name beforehand, so the test can tell a cancel that keeps the
    // old output from one that truncates, replaces or deletes it.
    WriteBytes(folder.filePath("film_comp.swf"), older);

    TSeenProgress seen;
    // Half a second in, the file dialog is answered and the progress window is expected not to be
    // up yet, which is when the wait cursor should show.
    ChooseInDialog(inputPath, 500, [&seen] { seen.cursorBefore = ApplicationCursor(); });
    WatchProgressWindow(seen, [way = GetParam().way](TProgressWindow& window) {
        ExpectClosedSoon(window);
        switch (way) {
            case cwCancelButton:
                QTest::mouseClick(window.findChild<QPushButton*>(), Qt::LeftButton);
                break;
            case cwEscapeKey:
                PressKey(window, Qt::Key_Escape);
                break;
            case cwCloseButton:
                window.close();
                break;
        }
    });
    const TMessageCloser lateMessages;
    TShownDialogs shown;
    TQtDesktop desktop(dkQtWidgets);
    // The same status as after cancelling the file dialog: giving up is no error.
    EXPECT_EQ(RunProgram(desktop), 0);

    ASSERT_TRUE(seen.shown) << "no progress window appeared";
    EXPECT_EQ(seen.caption, kTestTitle);
    EXPECT_EQ(seen.text, QString::fromUtf8("Die SWF-Datei \"film.swf\" wird konvertiert …"));
    EXPECT_EQ(seen.cancelText, QStringLiteral("Cancel")) << "Qt's own text, in the test's English";
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 100);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.cursorBefore, Qt::WaitCursor);
    EXPECT_EQ(seen.cursor, Qt::BusyCursor) << "over a window that takes clicks";
    EXPECT_GT(seen.firstValue, 0);
    EXPECT_GT(seen.laterValue, seen.firstValue) << "the share does not rise";
    // A value of 100 would mean that the work was finished and that the cancel had nothing left to
    // interrupt.
    EXPECT_LT(seen.laterValue, 100) << "the run was at its end before the cancel";
    // Ended as a cancelled file dialog ends: no message, nothing new on disk, nothing changed.
    EXPECT_EQ(shown.names, (QStringList{"swfconv::TSwfFileDialog", "swfconv::TProgressWindow"}));
    EXPECT_EQ(NamesIn(folder), (QStringList{"film.swf", "film_comp.swf"}));
    EXPECT_EQ(ReadBytes(folder.filePath("film_comp.swf")), older);
    EXPECT_EQ(ReadBytes(inputPath), input);
    EXPECT_FALSE(IsHeld(inputPath));
    EXPECT_EQ(ApplicationCursor(), Qt::ArrowCursor);
}

const TCancelCase kCancelRows[] = {
    {.name = "CancelButton", .way = cwCancelButton},
    {.name = "EscapeKey", .way = cwEscapeKey},
    {.name = "CloseButton", .way = cwCloseButton},
};

INSTANTIATE_TEST_SUITE_P(Ways, ProgressCancelTest, ::testing::ValuesIn(kCancelRows),
                         ::testing::PrintToStringParamName());

TEST(ProgressTest, ALongConversionEndsInItsMessageWithTheNormalCursor) {
    QTemporaryDir folder;
    const QString inputPath = folder.filePath("film.swf");
    // About five seconds: long enough for the window, short enough to wait for.
    const Bytes body = SlowToCompressBytes(8u << 20);
    WriteBytes(inputPath, PlainSwf(body));

    TSeenProgress seen;
    ChooseInDialog(inputPath);
    // Does nothing to the window, so the program itself has to close it when the work is done.
    WatchProgressWindow(seen, [](TProgressWindow&) {});
    TSeenWindow message;
    AnswerInfoMessage(message, folder, inputPath);
    TShownDialogs shown;
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 0);

    ASSERT_TRUE(seen.shown) << "no progress window appeared";
    EXPECT_GT(seen.laterValue, seen.firstValue);
    ASSERT_TRUE(message.shown);
    EXPECT_EQ(message.text, QString::fromUtf8("Die SWF-Datei \"film.swf\" wurde komprimiert zu \"film_comp.swf\"."));
    EXPECT_EQ(message.cursor, Qt::ArrowCursor);
    EXPECT_EQ(shown.names,
              (QStringList{"swfconv::TSwfFileDialog", "swfconv::TProgressWindow", "swfconv::TMessageWindow"}));
    const Bytes output = ReadBytes(folder.filePath("film_comp.swf"));
    // Requires at least one byte after the header, which also keeps the start of the range below
    // within the output.
    ASSERT_GT(output.size(), 8u);
    EXPECT_EQ(ZlibInflate(Bytes(output.begin() + 8, output.end())), body);
}

// The output's name taken by a folder while the work goes on: the commit fails after the window.
TEST(ProgressTest, AFailureAfterTheWindowEndsInItsReportAsAShortRunsDoes) {
    QTemporaryDir folder;
    const QString inputPath = folder.filePath("film.swf");
    WriteBytes(inputPath, PlainSwf(SlowToCompressBytes(8u << 20)));

    TSeenProgress seen;
    ChooseInDialog(inputPath);
    // Runs once the window has shown its values, so the name was still free when the run began.
    // The subfolder keeps the new folder from being empty, so it cannot be removed as an empty one
    // to make room for the output.
    WatchProgressWindow(
        seen, [&folder](TProgressWindow&) { QDir(folder.path()).mkpath(QStringLiteral("film_comp.swf/inhalt")); });
    struct {
        bool shown = false;
        QString title, text;
        Qt::CursorShape cursor = Qt::BlankCursor;
    } report;
    WhenShown<TMessageWindow>([&report](TMessageWindow& window) {
        report = {true, window.windowTitle(), window.Text(), ApplicationCursor()};
        ExpectClosedSoon(window);
        PressKey(window, Qt::Key_Return);
    });
    TShownDialogs shown;
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 1);

    ASSERT_TRUE(seen.shown) << "no progress window appeared";
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.title, QString::fromUtf8("Anwendungsfehler"));
    // Start and end of the report are checked apart, because the path between them contains the
    // temporary folder's name, which changes from run to run.
    EXPECT_TRUE(report.text.startsWith(QStringLiteral("Exception EFCreateError in Modul ")))
        << report.text.toStdString();
    EXPECT_TRUE(report.text.contains(QStringLiteral("film_comp.swf\" kann nicht erstellt werden.")))
        << report.text.toStdString();
    EXPECT_EQ(report.cursor, Qt::ArrowCursor);
    EXPECT_EQ(shown.names,
              (QStringList{"swfconv::TSwfFileDialog", "swfconv::TProgressWindow", "swfconv::TMessageWindow"}));
    // The list holds just the input although a folder named film_comp.swf exists, so NamesIn does
    // not report folders; the next check looks for that one separately.
    EXPECT_EQ(NamesIn(folder), QStringList{"film.swf"}) << "no temporary is left";
    EXPECT_TRUE(QFileInfo(folder.filePath("film_comp.swf")).isDir()) << "the folder stays as it was";
}

}  // namespace
}  // namespace swfconv::test
