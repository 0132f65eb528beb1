// The whole program on Qt's real widgets: the dialog is answered, the windows are read.

#include <optional>
#include <string>

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include "file_stream.h"
#include "message_window.h"
#include "named_row.h"
#include "program.h"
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
const QString kTestModule = QStringLiteral("swfconv_qt_tests");

// Types the path into the dialog's file name field and presses Enter.
void ChooseInDialog(const QString& path) {
    WhenShown<TSwfFileDialog>([path](TSwfFileDialog& dialog) {
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (nameField == nullptr) {
            ADD_FAILURE() << "the dialog has no file name field";
            dialog.reject();
            return;
        }
        nameField->setFocus();
        nameField->setText(path);
        ExpectClosedSoon(dialog);
        QTest::keyClick(nameField, Qt::Key_Return);
    });
}

// Whether the program still holds the file against other openers.
bool IsHeld(const QString& path) {
    try {
        TFileStream::OpenForReading(path.toStdString());
        return false;
    } catch (const EFOpenError&) {
        return true;
    }
}

struct TSeenWindow {
    bool shown = false;
    QString caption;
    QString text;
    QStringList folderContents;  // what was on disk while the window was open
    bool inputHeld = false;      // whether the input was still open then
};

void AnswerInfoMessage(TSeenWindow& seen, const QTemporaryDir& folder, const QString& inputPath) {
    WhenShown<TMessageWindow>([&seen, &folder, inputPath](TMessageWindow& window) {
        seen = {true, window.windowTitle(), window.Text(), NamesIn(folder), IsHeld(inputPath)};
        ExpectClosedSoon(window);
        QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    });
}

TEST(ProgramTest, CancellingTheDialogEndsWithStatusZeroAndWritesNothing) {
    QTemporaryDir folder;
    WriteBytes(folder.filePath("intro.swf"), PlainSwf(MovieLikeBytes(4000)));
    WhenShown<TSwfFileDialog>([](TSwfFileDialog& dialog) {
        ExpectClosedSoon(dialog);
        PressKey(dialog, Qt::Key_Escape);
    });
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 0);
    EXPECT_EQ(NamesIn(folder), QStringList{"intro.swf"});
}

enum class TOutputCheck { ocCompressedOfBody, ocPlainOfBody, ocNone };
using enum TOutputCheck;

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
    if (row.inputText != nullptr) {
        const std::string text = row.inputText;
        WriteBytes(inputPath, Bytes(text.begin(), text.end()));
    } else {
        WriteBytes(inputPath, row.inputCompressed ? CompressedSwf(body) : PlainSwf(body));
    }
    const Bytes inputBefore = ReadBytes(inputPath);

    ChooseInDialog(inputPath);
    TSeenWindow seen;
    AnswerInfoMessage(seen, folder, inputPath);
    TQtDesktop desktop(dkQtWidgets);
    EXPECT_EQ(RunProgram(desktop), 0);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, kTestTitle);
    EXPECT_EQ(seen.text, row.message);
    QStringList expectedNames{row.inputName};
    if (!row.outputName.isEmpty()) {
        expectedNames << row.outputName;
    }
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
    ASSERT_GE(output.size(), 8u);
    const Bytes header(output.begin(), output.begin() + 8);
    const Bytes rest(output.begin() + 8, output.end());
    if (row.check == ocPlainOfBody) {
        EXPECT_EQ(output, PlainSwf(body));
    } else {
        Bytes expectedHeader = PlainSwf(body);
        expectedHeader.resize(8);
        expectedHeader[0] = 'C';
        EXPECT_EQ(header, expectedHeader);
        EXPECT_EQ(ZlibInflate(rest), body);
    }
}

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
    } seen;
    WhenShown<TMessageWindow>([&seen, &folder, inputPath](TMessageWindow& report) {
        const QList<QLabel*> labels = report.findChildren<QLabel*>();
        seen.shown = true;
        seen.title = report.windowTitle();
        seen.text = report.Text();
        seen.icon = report.Icon();
        seen.iconShown = labels.size() == 1 && !labels.first()->pixmap().isNull();
        if (seen.iconShown) {
            const QPixmap shown = labels.first()->pixmap();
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
        ExpectClosedSoon(report);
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
    const QRegularExpression expected(QStringLiteral("^Exception %1 in Modul %2 bei [0-9A-F]{16}\\.\n%3\\z")
                                          .arg(row.kindName, kTestModule, QRegularExpression::escape(row.message)));
    EXPECT_TRUE(expected.match(seen.text).hasMatch()) << seen.text.toStdString();
    EXPECT_EQ(seen.folderContents, QStringList{"broken.swf"}) << "every stream is released before the report";
    EXPECT_FALSE(seen.inputHeld) << "the input is closed before the report";
    EXPECT_EQ(NamesIn(folder), QStringList{"broken.swf"});
}

Bytes CorruptCompressedSwf() {
    Bytes file = CompressedSwf(MovieLikeBytes(4000));
    for (std::size_t i = 8; i < file.size(); ++i) {
        file[i] = static_cast<std::uint8_t>(file[i] ^ 0x5A);
    }
    return file;
}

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

}  // namespace
}  // namespace swfconv::test
