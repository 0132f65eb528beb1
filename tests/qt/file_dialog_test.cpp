// The file-open dialog as the user meets it: its settings, what each filter lists, what a typed
// name gives.

#include <optional>
#include <set>

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include "named_row.h"
#include "qt_desktop.h"
#include "qt_files.h"
#include "swf_file_dialog.h"
#include "swf_files.h"
#include "window_driver.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// The callback is registered before the desktop opens the dialog. It copies the settings into seen
// and then sends Escape, so the checks can run after ChooseSwfFile has returned, when the dialog
// need no longer exist.
TEST(FileDialogTest, OpensWithTheTwoFiltersTheDefaultSuffixAndNoSettingsOfItsOwn) {
    // The file mode, the accept mode and the flags start with values other than the expected ones,
    // so a setting that was not read cannot pass for a correct one.
    struct {
        bool shown = false;
        QStringList nameFilters;
        QString selectedFilter, defaultSuffix, title;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptSave;
        bool resizable = false, modal = false;
        QString folder, typedName;
    } seen;
    WhenShown<TSwfFileDialog>([&seen](TSwfFileDialog& dialog) {
        // fileNameEdit is the object name inside Qt's own widget dialog. If the field is not
        // found, the text "<no field>" makes the check for an empty name fail.
        const auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        seen = {true,
                dialog.nameFilters(),
                dialog.selectedNameFilter(),
                dialog.defaultSuffix(),
                dialog.windowTitle(),
                dialog.fileMode(),
                dialog.acceptMode(),
                dialog.isSizeGripEnabled(),
                dialog.isModal(),
                dialog.directory().absolutePath(),
                nameField != nullptr ? nameField->text() : QStringLiteral("<no field>")};
        ExpectClosedSoon(dialog);
        PressKey(dialog, Qt::Key_Escape);
    });
    TQtDesktop desktop(dkQtWidgets);
    // Escape cancels, which the desktop reports as no file at all and not as an empty name.
    EXPECT_EQ(desktop.ChooseSwfFile(), std::nullopt);

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.nameFilters, (QStringList{"Shockwave Flash Files (*.swf)", "Alle Dateien (*.*)"}));
    EXPECT_EQ(seen.selectedFilter, "Shockwave Flash Files (*.swf)");
    EXPECT_EQ(seen.defaultSuffix, "swf");
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptOpen);
    EXPECT_TRUE(seen.resizable);
    EXPECT_TRUE(seen.modal);
    // The system's defaults: Qt's own caption, the working folder, no file name.
    EXPECT_EQ(seen.title, QFileDialog().windowTitle());
    EXPECT_EQ(seen.folder, QDir::current().absolutePath());
    EXPECT_EQ(seen.typedName, "");
}

// Neither dialog is shown; the option is read straight from the temporary objects.
TEST(FileDialogTest, AsksForTheNativeDialogUnlessToldOtherwise) {
    EXPECT_FALSE(TSwfFileDialog(dkNative).testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(TSwfFileDialog(dkQtWidgets).testOption(QFileDialog::DontUseNativeDialog));
}

// One folder to list. The scrollBar member is a condition the row has to meet, checked before
// anything is measured, and not a result that the dialog is judged by.
struct TColumnsCase {
    const char* name;
    int moreFiles;   // small movies beside the four of every row
    bool scrollBar;  // whether the list needs a vertical scroll bar for them
};

class DetailColumnsTest : public ::testing::TestWithParam<TColumnsCase> {};

// Fills a folder, shows the dialog itself without the desktop, waits until the listing is complete
// and then compares the column widths with what their contents and titles ask for.
TEST_P(DetailColumnsTest, OpensWideEnoughToShowSizeTypeAndDateWholeAndStaysResizable) {
    const TColumnsCase& row = GetParam();
    QTemporaryDir folder;
    // Sizes in bytes, in KiB and in MiB, the last one sparse.
    const std::pair<const char*, qint64> files[] = {
        {"intro.swf", 727}, {"banner.swf", 1023}, {"Logo.SWF", 180000}, {"Sommerfest.swf", 123456789}};
    for (const auto& [name, size] : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    // The number is padded to three digits: index 0 gives film-000.swf and index 59 gives
    // film-059.swf.
    for (int index = 0; index < row.moreFiles; ++index) {
        WriteBytes(folder.filePath(QStringLiteral("film-%1.swf").arg(index, 3, 10, QLatin1Char('0'))), PlainSwf({}));
    }
    TSwfFileDialog dialog(dkQtWidgets);
    dialog.setDirectory(folder.path());
    dialog.show();
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    // Four named files and the extra ones: 4 + 0 = 4 in the first row, 4 + 60 = 64 in the second.
    const int listed = static_cast<int>(std::size(files)) + row.moreFiles;
    // The file system model loads a folder in the background, so the rows arrive some time after
    // show. Measuring earlier would see an incomplete list and column hints that are too small.
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) == listed; }, 10000));
    // Lets the event loop run a little longer once the rows are in, so that layout work they
    // caused is done before the widths are read.
    QTest::qWait(100);

    // With a different font or list height the number of files might no longer bring about the
    // intended case, and the checks below would then prove something else.
    ASSERT_EQ(details->verticalScrollBar()->isVisible(), row.scrollBar) << "the row does not meet its case";
    const QHeaderView& header = *details->header();
    // QTreeView makes sizeHintForColumn protected while its base class has it public, so the call
    // goes through a reference to the base.
    auto& view = static_cast<QAbstractItemView&>(*details);
    // Size, type and date. Column 0, the name, is left out because a long name may be shortened.
    for (const int column : {1, 2, 3}) {
        const QString title = details->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header.sectionSize(column), view.sizeHintForColumn(column)) << title.toStdString() << " is cut";
        EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column))
            << title.toStdString() << "'s title is cut";
    }
    // The header's length is the sum of its column widths, the name included. The viewport's width
    // already leaves out a vertical scroll bar, so the same check serves both rows.
    EXPECT_LE(header.length(), details->viewport()->width()) << "a column lies beyond the list's right edge";
    EXPECT_FALSE(details->horizontalScrollBar()->isVisible()) << "the columns need scrolling";
    EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    // A dialog widened by fixing its size would have its minimum or maximum equal to its width and
    // fail here.
    EXPECT_LT(dialog.minimumSize().width(), dialog.width()) << "the dialog can be made narrower again";
    EXPECT_GT(dialog.maximumSize().width(), dialog.width()) << "and wider";
    dialog.reject();
}

const TColumnsCase kColumnsRows[] = {
    {.name = "FewFilesWithoutScrollBar", .moreFiles = 0, .scrollBar = false},
    {.name = "ManyFilesWithVerticalScrollBar", .moreFiles = 60, .scrollBar = true},
};

// The printed form of a row becomes part of the test's name, so the rows need distinct names made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DetailColumnsTest, ::testing::ValuesIn(kColumnsRows),
                         ::testing::PrintToStringParamName());

// ---- Qt's own texts in the user's language

struct TLanguageCase {
    const char* name;
    const char* lang;  // LANG as the user's session sets it
    const char* accept;
    const char* cancel;  // the file dialog's, and the progress window's
};

// Runs the probe program as a process of its own for each row, because the language is taken from
// the environment a program starts with.
class DialogLanguageTest : public ::testing::TestWithParam<TLanguageCase> {};

TEST_P(DialogLanguageTest, QtsOwnButtonsSpeakTheLanguageTheProgramStartsIn) {
    const TLanguageCase& row = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables take precedence over LANG. Left in place, a setting such as LC_ALL=C in the
    // session that runs the tests would decide the language instead of the row.
    for (const char* overriding : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) {
        environment.remove(QString::fromLatin1(overriding));
    }
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(row.lang));
    // The offscreen platform lets the probe create its windows without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(SWFCONV_DIALOG_LANGUAGE_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60000)) << "the probe did not end";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList buttons = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The probe ends its third line with a line break too, so splitting gives a fourth, empty
    // entry. The German row yields "&Öffnen", "Abbrechen", "Abbrechen" and "". The cancel text is
    // expected twice, from the file dialog and from the progress window.
    EXPECT_EQ(buttons, (QStringList{QString::fromUtf8(row.accept), QString::fromUtf8(row.cancel),
                                    QString::fromUtf8(row.cancel), QString()}));
}

// The Austrian row checks the step from a country's variant to the plain language, and the
// Icelandic one the fallback when no translation is found.
const TLanguageCase kLanguageRows[] = {
    {.name = "German", .lang = "de_DE.UTF-8", .accept = "&Öffnen", .cancel = "Abbrechen"},
    {.name = "AustrianGermanFindsTheGermanCatalogue",
     .lang = "de_AT.UTF-8",
     .accept = "&Öffnen",
     .cancel = "Abbrechen"},
    {.name = "French", .lang = "fr_FR.UTF-8", .accept = "&Ouvrir", .cancel = "Annuler"},
    {.name = "CLocaleIsEnglish", .lang = "C", .accept = "&Open", .cancel = "Cancel"},
    {.name = "IcelandicHasNoCatalogueAndStaysEnglish", .lang = "is_IS.UTF-8", .accept = "&Open", .cancel = "Cancel"},
};

INSTANTIATE_TEST_SUITE_P(Rows, DialogLanguageTest, ::testing::ValuesIn(kLanguageRows),
                         ::testing::PrintToStringParamName());

// The names the dialog's list shows for its current folder.
std::set<QString> ListedNames(const QFileDialog& dialog) {
    // A set, because the tests ask which names are listed and not in what order.
    std::set<QString> names;
    const auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (list == nullptr || list->model() == nullptr) {
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // and an empty set returned.
        ADD_FAILURE() << "the dialog has no list";
        return names;
    }
    const QAbstractItemModel& model = *list->model();
    // Rows are counted below the list's root index, which stands for the current folder; without
    // it the model would give the top of the file system.
    for (int row = 0; row < model.rowCount(list->rootIndex()); ++row) {
        names.insert(model.index(row, 0, list->rootIndex()).data().toString());
    }
    return names;
}

// Moves the filter box by one entry with the keyboard, as a user does.
void StepFilter(QFileDialog& dialog, Qt::Key key) {
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    // A failed assertion here ends this helper but not the test that called it.
    ASSERT_NE(box, nullptr);
    box->setFocus();
    QTest::keyClick(box, key);
}

// Goes through the filters in one dialog: the first, all files, the first again, then all files in
// a subfolder. Each step builds on the filter the step before it left selected.
TEST(FileDialogTest, FiltersMatchWithoutRegardToCaseAndAllFilesListsNamesWithoutFullStop) {
    QTemporaryDir folder;
    // Folders are listed under every filter.
    const std::set<QString> swfNames{"intro.swf", "INTRO2.SWF", "Intro3.Swf", "sub"};
    // The file named just "swf" shows that the first filter asks for the full stop as well, while
    // "readme" and "swf" show that "*.*" does not.
    const std::set<QString> allNames{"intro.swf", "INTRO2.SWF", "Intro3.Swf", "readme", "notes.txt", "swf", "sub"};
    for (const QString& name : allNames) {
        // "sub" is the one entry that must be a folder, so it is created separately below.
        if (name != "sub") {
            WriteBytes(folder.filePath(name), PlainSwf({}));
        }
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    WriteBytes(folder.filePath("sub/daten"), PlainSwf({}));
    WriteBytes(folder.filePath("sub/Film.sWf"), PlainSwf({}));
    TSwfFileDialog dialog(dkQtWidgets);
    dialog.setDirectory(folder.path());
    dialog.show();

    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == swfNames; }, 10000));
    // Compares again although the wait has just done so: the wait gives only true or false,
    // whereas this prints both sets when they differ.
    EXPECT_EQ(ListedNames(dialog), swfNames) << "first filter on opening";

    StepFilter(dialog, Qt::Key_Down);
    EXPECT_EQ(dialog.selectedNameFilter(), "Alle Dateien (*.*)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == allNames; }, 10000));
    EXPECT_EQ(ListedNames(dialog), allNames) << "all files";

    // The listing is complete now, so this also shows that the first filter hides the others.
    StepFilter(dialog, Qt::Key_Up);
    EXPECT_EQ(dialog.selectedNameFilter(), "Shockwave Flash Files (*.swf)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == swfNames; }, 10000));
    EXPECT_EQ(ListedNames(dialog), swfNames) << "first filter again";

    // The chosen filter holds in the next folder too.
    StepFilter(dialog, Qt::Key_Down);
    dialog.setDirectory(folder.filePath("sub"));
    // "daten" would be hidden by the first filter, so its presence shows that the filter for all
    // files is still in force.
    const std::set<QString> subNames{"daten", "Film.sWf"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(dialog) == subNames; }, 10000));
    EXPECT_EQ(ListedNames(dialog), subNames) << "all files in another folder";
    dialog.reject();
}

// What the user types and the file that should come out, or nothing when Qt is expected to warn
// and keep the dialog open.
struct TTypedNameCase {
    const char* name;
    QString typed;                  // relative to the test's folder
    std::optional<QString> chosen;  // relative to the test's folder; nothing when refused
};

class TypedNameTest : public ::testing::TestWithParam<TTypedNameCase> {};

// Types a name into the shown dialog and presses Return. A name that exists ends the dialog at
// once; a missing one leads through a warning, whose callback confirms it and then cancels the
// dialog.
TEST_P(TypedNameTest, GivesTheFileTheUserMeant) {
    const TTypedNameCase& row = GetParam();
    QTemporaryDir folder;
    // Both "both" and "both.swf" exist, so that typing "both" has to choose between them; "intro"
    // exists with its suffix only and "readme" without one only.
    for (const char* name : {"intro.swf", "readme", "notes.txt", "both", "both.swf"}) {
        WriteBytes(folder.filePath(name), PlainSwf({}));
    }
    bool refused = false;
    WhenShown<TSwfFileDialog>([&](TSwfFileDialog& dialog) {
        auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameField, nullptr);
        // The full path goes into the field, so the result does not depend on the folder the
        // dialog opened in.
        nameField->setText(folder.filePath(row.typed));
        // Has to be registered before Return is pressed, because the warning opens while that key
        // press is being handled.
        if (!row.chosen) {
            // Qt's own warning; once it is gone the dialog must still be open, and is cancelled.
            WhenShown<QMessageBox>([&refused, &dialog](QMessageBox& warning) {
                refused = true;
                // The zero timer puts the check off until control is back in the event loop, after
                // the warning has been accepted. With the dialog as its context, the timer does
                // not fire once the dialog is gone.
                QTimer::singleShot(0, &dialog, [&dialog] {
                    EXPECT_TRUE(dialog.isVisible());
                    PressKey(dialog, Qt::Key_Escape);
                });
                warning.accept();
            });
        }
        ExpectClosedSoon(dialog);
        QTest::keyClick(nameField, Qt::Key_Return);
    });
    TQtDesktop desktop(dkQtWidgets);
    const std::optional<std::string> chosen = desktop.ChooseSwfFile();

    if (row.chosen) {
        EXPECT_EQ(chosen, folder.filePath(*row.chosen).toStdString());
    } else {
        EXPECT_EQ(chosen, std::nullopt);
        // A cancelled dialog gives no file either, so this is what proves that the warning
        // appeared.
        EXPECT_TRUE(refused);
    }
}

// The suffix is tried first: "intro" becomes intro.swf, and "both" gives both.swf although a bare
// "both" exists. "readme" is kept because there is no readme.swf.
const TTypedNameCase kTypedNameRows[] = {
    {.name = "FullName", .typed = "notes.txt", .chosen = "notes.txt"},
    {.name = "DefaultSuffixIsAdded", .typed = "intro", .chosen = "intro.swf"},
    {.name = "SuffixedNameWinsOverTheBareOne", .typed = "both", .chosen = "both.swf"},
    {.name = "ExistingNameWithoutFullStopIsKept", .typed = "readme", .chosen = "readme"},
    {.name = "MissingFileIsRefused", .typed = "missing", .chosen = std::nullopt},
    {.name = "MissingFileWithSuffixIsRefused", .typed = "missing.swf", .chosen = std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Rows, TypedNameTest, ::testing::ValuesIn(kTypedNameRows), ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
