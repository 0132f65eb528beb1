// SwfConv.exe end to end under Wine: the real program, its real dialogs, answered from outside.
#include <gtest/gtest.h>

#include "swfconv_driver.h"

#include <commctrl.h>

#include "message_window.h"
#include "progress_window.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "named_row.h"
#include "swf_files.h"
#include "temp_folder.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

// Two digits make one byte; a last digit without a partner is ignored, so "465" gives the single
// byte 0x46.
Bytes Hex(const std::string& digits) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Golden bytes: the bodies and their zlib level-9 streams as Python's zlib.compress(body, 9) gives.
const Bytes kPlainMovie = Concat(Hex("4657530a10000000"), ToBytes("abcdefgh"));
// The first eight bytes differ from the plain movie's in the first one alone; the compressed body
// follows them.
const Bytes kPlainMovieCompressed = Hex("4357530a1000000078da4b4c4a4e494d4bcf00000e000325");
const Bytes kPackedMovie = Hex("4357530a2e00000078daf348ccc9c9d751084fcd295154f0c0c50100efa20c2c");
// The body has 13 + 13 + 12 = 38 characters; with the 8 bytes of the header that makes 46, the 2e
// in the header.
const Bytes kPackedMovieDecompressed =
    Concat(Hex("4657530a2e000000"), ToBytes("Hallo, Welt! Hallo, Welt! Hallo, Welt!"));
// Starts like kPackedMovie, up to the first two bytes of its stream, and goes on with text: the
// header is accepted, and the failure has to come from the decompression.
const Bytes kCorruptMovie = Concat(Hex("4357530a2e00000078da"), ToBytes("kein zlib-Strom"));

using TFiles = std::map<std::string, Bytes>;

// Names and contents together, so that comparing two of these maps also finds a temporary left
// behind or a changed input. The files must be open to reading, so the tests call it after the
// program has ended.
TFiles FolderContents(const TTempFolder& folder) {
    TFiles files;
    for (const std::string& name : folder.Entries()) {
        files[name] = ReadBytes(folder / name);
    }
    return files;
}

// Whether another program could open the file right now, asking for nothing but reading.
bool OthersCanOpen(const std::filesystem::path& path) {
    // The open shares everything, so it does not fail for a sharing mode of its own: a sharing
    // violation comes from the other holder.
    TKernelHandle file(::CreateFileW(path.wstring().c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}

// Check boxes and group boxes are of the class Button too, so a count of one rules them out as
// well.
std::vector<HWND> Buttons(HWND window) {
    return Descendants(window, L"Button");
}

// The work area of the monitor the window is on, as the program sees it.
RECT WorkAreaOf(HWND window) {
    // GetMonitorInfoW fails unless cbSize is set; the rectangle would then stay all zeros.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

// Edges that coincide count as inside, so a window filling the whole work area passes.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

bool HasIcon(HWND window) {
    for (HWND control : Descendants(window, L"Static")) {
        // The control's type is a number within the masked bits, not a flag of its own, so it is
        // masked and compared rather than tested with a bare &.
        if ((::GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return true;
        }
    }
    return false;
}

// Drives one program at a time: a test fills folder, starts the program through one of the two
// waiting methods, looks at the window it gets, closes it and asks ExitStatus. The waiting methods
// record a failure and return null when a window is missing, so the tests check the handle before
// they use it. program_ is empty until StartAndWaitForOpenDialog has run, which the other methods
// rely on.
class SwfConvProgramTest : public ::testing::Test {
protected:
    // Starts the program and waits for its file-open dialog.
    HWND StartAndWaitForOpenDialog() {
        // Replaces the process object of an earlier start, so one test may run the program twice.
        program_.emplace(gSwfConvPath);
        HWND dialog = program_->WaitForDialog();
        // An ASSERT needs a function that returns void; here the null handle tells the caller to
        // stop.
        EXPECT_NE(dialog, nullptr) << "no open dialog";
        EXPECT_TRUE(dialog == nullptr || IsOpenDialog(dialog)) << "the first window is not the open dialog";
        return dialog;
    }

    // Chooses typed (a name in the folder, or a full path) and waits for the window that follows.
    HWND ChooseAndWaitForNextWindow(const std::string& typed) {
        HWND open = StartAndWaitForOpenDialog();
        if (open == nullptr) {
            return nullptr;
        }
        // A colon marks a full path: "plain.swf" is looked for in folder, "C:\\q1234\\n.swf" is
        // typed as it stands.
        const std::wstring path = typed.find(':') == std::string::npos ? (folder / typed).wstring() : ToWide(typed);
        ChooseInOpenDialog(open, path);
        EXPECT_TRUE(program_->WaitUntilGone(open)) << "the open dialog stayed";
        HWND next = program_->WaitForDialog(open);
        EXPECT_NE(next, nullptr) << "no window after the open dialog";
        return next;
    }

    DWORD ExitStatus() {
        const std::optional<DWORD> status = program_->WaitForExit();
        EXPECT_TRUE(status.has_value()) << "the program did not end";
        // 99 is neither of the statuses the tests expect, 0 and 1, so a program that never ended
        // fails the caller's comparison too.
        return status.value_or(99);
    }

    // The keys go to the OK button's own window, the button press to the window around it. The
    // caller expects the same status and the same files whichever way is taken.
    void Dismiss(HWND window, TDismissal how) {
        switch (how) {
            case TDismissal::dsOkButton:
                PressButton(window, IDOK);
                break;
            case TDismissal::dsEnterKey:
                PressKey(::GetDlgItem(window, IDOK), VK_RETURN);
                break;
            case TDismissal::dsEscapeKey:
                PressKey(::GetDlgItem(window, IDOK), VK_ESCAPE);
                break;
        }
    }

    // Declared before program_ and so destroyed after it: the process object is gone before the
    // folder is.
    TTempFolder folder;
    std::optional<TSwfConvProcess> program_;
};

// ---- the file-open dialog

TEST_F(SwfConvProgramTest, TheOpenDialogHasTheSwfFilterAndOptions) {
    HWND dialog = StartAndWaitForOpenDialog();
    ASSERT_NE(dialog, nullptr);

    HWND types = ::GetDlgItem(dialog, kFileTypeCombo);
    ASSERT_NE(types, nullptr);
    // The order counts as well as the texts, since the next check takes entry 0 for the selected
    // one.
    EXPECT_EQ(ComboEntries(types),
              (std::vector<std::wstring>{L"Shockwave Flash Files (*.swf)", L"Alle Dateien (*.*)"}));
    EXPECT_EQ(::SendMessageW(types, CB_GETCURSEL, 0, 0), 0) << "the first entry is selected";

    HWND readOnly = ::GetDlgItem(dialog, kReadOnlyCheckBox);
    // Passes both for a dialog without the box and for one that has it hidden.
    EXPECT_TRUE(readOnly == nullptr || !::IsWindowVisible(readOnly)) << "the read-only box is shown";
    EXPECT_NE(::GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME, 0) << "the dialog cannot be resized";
    EXPECT_EQ(::GetWindow(dialog, GW_OWNER), nullptr) << "the dialog has an owner";

    const std::vector<HWND> lists = Descendants(dialog, L"SysListView32");
    // Stops here when there is no list, because front() on an empty vector is undefined.
    ASSERT_FALSE(lists.empty());
    EXPECT_NE(::GetWindowLongW(lists.front(), GWL_STYLE) & LVS_SINGLESEL, 0) << "more than one file can be chosen";

    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(ExitStatus(), 0u);
}

TEST_F(SwfConvProgramTest, TheManifestTakesEffectSoTheCommonControlsAreVersionSix) {
    HWND dialog = StartAndWaitForOpenDialog();
    ASSERT_NE(dialog, nullptr);
    // Version 6 is the side-by-side one that only the manifest asks for, German as it is.
    std::wstring commonControls;
    for (std::wstring path : program_->ModulePaths()) {
        // Module paths come in whatever case the loader reports, so the copy is put in lower case
        // before it is compared.
        std::transform(path.begin(), path.end(), path.begin(), std::towlower);
        if (path.ends_with(L"\\comctl32.dll")) {
            commonControls = path;
        }
    }
    EXPECT_FALSE(commonControls.empty()) << "no common controls loaded";
    // Fails for an empty path too, as nothing is found in it.
    EXPECT_NE(commonControls.find(L"\\winsxs\\"), std::wstring::npos) << ToUtf8(commonControls);
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(ExitStatus(), 0u);
}

TEST_F(SwfConvProgramTest, CancellingEndsWithStatusZeroAndWritesNothing) {
    // Gives a program that converted in spite of the cancel something to leave a trace with.
    WriteBytes(folder / "plain.swf", kPlainMovie);
    HWND dialog = StartAndWaitForOpenDialog();
    ASSERT_NE(dialog, nullptr);
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(FolderContents(folder), (TFiles{{"plain.swf", kPlainMovie}}));
}

TEST_F(SwfConvProgramTest, TheDialogItselfRefusesAFileThatDoesNotExist) {
    HWND dialog = StartAndWaitForOpenDialog();
    ASSERT_NE(dialog, nullptr);
    ChooseInOpenDialog(dialog, (folder / "fehlt.swf").wstring());
    // The dialog answers with a box of its own and stays open; the program has not seen the name.
    HWND complaint = program_->WaitForDialog(dialog);
    ASSERT_NE(complaint, nullptr);
    // The owner tells whose box it is: the dialog's complaint belongs to the dialog, while the
    // program's own windows are expected to have no owner.
    EXPECT_EQ(::GetWindow(complaint, GW_OWNER), dialog);
    EXPECT_TRUE(::IsWindow(dialog));
    PressButton(complaint, IDOK);
    // A modal box keeps its owner disabled, so the dialog can be cancelled only after the box has
    // gone.
    ASSERT_TRUE(program_->WaitUntilGone(complaint));
    PressButton(dialog, IDCANCEL);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_TRUE(folder.Entries().empty());
}

// ---- the message window after a normal end

struct TInfoCase {
    const char* name;
    // The whole content of the folder before the run; after is the whole content once it has
    // ended, the input included.
    TFiles before;
    std::string typed;
    TDismissal dismissal;
    std::string message;
    TFiles after;
};

class SwfConvMessageTest : public SwfConvProgramTest, public ::testing::WithParamInterface<TInfoCase> {};

// Writes the row's files, converts the typed one and checks the window before dismissing it. The
// files are compared only after the exit, because the input is held until then.
TEST_P(SwfConvMessageTest, ShowsTheMessageAndLeavesExactlyTheExpectedFiles) {
    const TInfoCase& row = GetParam();
    for (const auto& [name, contents] : row.before) {
        WriteBytes(folder / name, contents);
    }
    HWND window = ChooseAndWaitForNextWindow(row.typed);
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(WindowText(window), L"Swfconv");
    HWND text = ::GetDlgItem(window, kMessageTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ToUtf8(WindowText(text)), row.message);

    // One default "OK" button, no icon, no owner, centred on the work area.
    const std::vector<HWND> buttons = Buttons(window);
    // Has to stop the test on a failure: the lines below take the first button.
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(WindowText(buttons.front()), L"OK");
    EXPECT_EQ(::GetDlgCtrlID(buttons.front()), IDOK);
    EXPECT_EQ(::GetWindowLongW(buttons.front(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_FALSE(HasIcon(window));
    EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const RECT work = WorkAreaOf(window);
    // Halving drops the half pixel of an odd sum: edges at 100 and 401 give 250 instead of 250.5.
    // Frame and work area can therefore differ by 1 and still be centred.
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);

    // The input stays held against other programs while the message is up.
    EXPECT_FALSE(OthersCanOpen(folder / row.typed)) << row.typed << " is not held";

    Dismiss(window, row.dismissal);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(FolderContents(folder), row.after);
}

// Each way of dismissing the window comes up at least once. The direction is expected to follow
// from the content and never from the extension, and "_comp" or "_decomp" goes before the
// extension. The five bytes of notes.swf are fewer than a header, yet they must lead to the
// message, while the four of short.swf in kFailureCases, which begin as a movie does, must lead to
// a read error.
const TInfoCase kInfoCases[] = {
    {.name = "CompressesAPlainFile",
     .before = {{"plain.swf", kPlainMovie}},
     .typed = "plain.swf",
     .dismissal = TDismissal::dsOkButton,
     .message = "Die SWF-Datei \"plain.swf\" wurde komprimiert zu \"plain_comp.swf\".",
     .after = {{"plain.swf", kPlainMovie}, {"plain_comp.swf", kPlainMovieCompressed}}},
    {.name = "DecompressesACompressedFile",
     .before = {{"packed.swf", kPackedMovie}},
     .typed = "packed.swf",
     .dismissal = TDismissal::dsEnterKey,
     .message = "Die SWF-Datei \"packed.swf\" wurde dekomprimiert zu \"packed_decomp.swf\".",
     .after = {{"packed.swf", kPackedMovie}, {"packed_decomp.swf", kPackedMovieDecompressed}}},
    {.name = "NotAnSwfFile",
     .before = {{"notes.swf", ToBytes("Hallo")}},
     .typed = "notes.swf",
     .dismissal = TDismissal::dsEscapeKey,
     .message = "Keine gültige SWF-Datei!",
     .after = {{"notes.swf", ToBytes("Hallo")}}},
    {.name = "UnicodeName",
     .before = {{"Übung_日本.swf", kPlainMovie}},
     .typed = "Übung_日本.swf",
     .dismissal = TDismissal::dsOkButton,
     .message = "Die SWF-Datei \"Übung_日本.swf\" wurde komprimiert zu \"Übung_日本_comp.swf\".",
     .after = {{"Übung_日本.swf", kPlainMovie}, {"Übung_日本_comp.swf", kPlainMovieCompressed}}},
    {.name = "ReplacesAnExistingOutput",
     .before = {{"plain.swf", kPlainMovie}, {"plain_comp.swf", ToBytes("alt")}},
     .typed = "plain.swf",
     .dismissal = TDismissal::dsEscapeKey,
     .message = "Die SWF-Datei \"plain.swf\" wurde komprimiert zu \"plain_comp.swf\".",
     .after = {{"plain.swf", kPlainMovie}, {"plain_comp.swf", kPlainMovieCompressed}}},
    {.name = "AnyExtensionDecidedByTheHeader",
     .before = {{"clip.dat", kPackedMovie}},
     .typed = "clip.dat",
     .dismissal = TDismissal::dsOkButton,
     .message = "Die SWF-Datei \"clip.dat\" wurde dekomprimiert zu \"clip_decomp.dat\".",
     .after = {{"clip.dat", kPackedMovie}, {"clip_decomp.dat", kPackedMovieDecompressed}}},
};

// The test's suffix is the row as GoogleTest prints it, so no two rows of a table may print alike.
INSTANTIATE_TEST_SUITE_P(Runs, SwfConvMessageTest, ::testing::ValuesIn(kInfoCases),
                         ::testing::PrintToStringParamName());

// ---- a conversion that takes seconds: the progress window

// A message to a window of the program, answered within the driver's patience.
LRESULT AskWindow(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    // A plain SendMessageW would block the test for good if the program hung. After a timeout the
    // result stays 0 and the failure is already recorded.
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 60000, &result)) {
        ADD_FAILURE() << "the window did not answer";
    }
    return static_cast<LRESULT>(result);
}

// The progress bar's position once it is above after, waiting up to a minute; -1 when it never is.
int PositionAbove(HWND bar, int after) {
    // Makes up to 1200 tries with pauses of 50 ms; the time the window takes to answer comes on
    // top.
    for (int waited = 0; waited < 60000; waited += 50) {
        const auto position = static_cast<int>(AskWindow(bar, PBM_GETPOS));
        if (position > after) {
            return position;
        }
        ::Sleep(50);
    }
    return -1;
}

// What keeps a cancelled program running, for the failure's message: whether the progress window
// took the cancel (it hides at once), how far the work was, and which window is up beside it (the
// message of a run that ended before the cancel was taken, or a report).
std::string StateAfterTheCancel(const TSwfConvProcess& program, HWND window, int shareAtTheCancel) {
    std::string state = "the share was " + std::to_string(shareAtTheCancel) + " at the cancel; the progress window ";
    if (!::IsWindow(window)) {
        state += "is gone";
    } else if (::IsWindowVisible(window)) {
        state += "is still shown, at " + std::to_string(AskWindow(::GetDlgItem(window, kProgressBarId), PBM_GETPOS)) +
                 " (the cancel was lost)";
    } else {
        state += "is hidden (the cancel was taken)";
    }
    HWND other = program.WaitForDialog(window, 0);
    if (other == nullptr) {
        return state + "; no other window of the program is up";
    }
    HWND text = ::GetDlgItem(other, kMessageTextId);
    if (text == nullptr) {
        text = ::GetDlgItem(other, kMessageBoxText);
    }
    return state + "; a window is up: \"" + ToUtf8(WindowText(text != nullptr ? text : other)) + "\"";
}

// Three ways for the user to stop the work, which must all lead to the same end: status 0 and an
// untouched folder.
enum class TCancelWay { cwCancelButton, cwEscapeKey, cwCloseBox };

struct TProgressCase {
    const char* name;
    TCancelWay way;
};

class SwfConvProgressTest : public SwfConvProgramTest, public ::testing::WithParamInterface<TProgressCase> {};

// 16 MiB that take seconds at level 9: the run is still at work when the test cancels it.
TEST_P(SwfConvProgressTest, TheWindowShowsARisingShareAndCancelEndsLikeACancelledDialog) {
    const TFiles before{{"film.swf", PlainSwf(SlowToCompressBytes(16u << 20))}, {"film_comp.swf", ToBytes("alt")}};
    for (const auto& [name, contents] : before) {
        WriteBytes(folder / name, contents);
    }
    HWND window = ChooseAndWaitForNextWindow("film.swf");
    ASSERT_NE(window, nullptr);
    HWND bar = ::GetDlgItem(window, kProgressBarId);
    ASSERT_NE(bar, nullptr) << "the window after the open dialog is no progress window";

    EXPECT_EQ(WindowText(window), L"Swfconv");
    EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(ToUtf8(WindowText(::GetDlgItem(window, kProgressTextId))),
              "Die SWF-Datei \"film.swf\" wird konvertiert …");
    EXPECT_EQ(WindowClass(bar), L"msctls_progress32");
    EXPECT_EQ(AskWindow(bar, PBM_GETRANGE, TRUE), 0);
    EXPECT_EQ(AskWindow(bar, PBM_GETRANGE, FALSE), 100);
    const std::vector<HWND> buttons = Buttons(window);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(::GetDlgCtrlID(buttons.front()), IDCANCEL);
    EXPECT_EQ(::GetWindowLongW(buttons.front(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "a default button";
    RECT frame{};
    ::GetWindowRect(window, &frame);
    const RECT work = WorkAreaOf(window);
    EXPECT_TRUE(Contains(work, frame)) << "the window leaves the work area";
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);

    const int first = PositionAbove(bar, 0);
    const int later = PositionAbove(bar, first);
    EXPECT_GT(first, 0);
    EXPECT_GT(later, first) << "the share does not rise";
    ASSERT_LT(later, 100) << "the run was at its end before the cancel";
    switch (GetParam().way) {
        case TCancelWay::cwCancelButton:
            PressButton(window, IDCANCEL);
            break;
        case TCancelWay::cwEscapeKey:
            PressKey(buttons.front(), VK_ESCAPE);
            break;
        case TCancelWay::cwCloseBox:
            ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
    }
    // Ends at its next step; a message or report would keep it open.
    const std::optional<DWORD> status = program_->WaitForExit(30000);
    ASSERT_TRUE(status.has_value()) << "the program goes on after the cancel: "
                                    << StateAfterTheCancel(*program_, window, later);
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(FolderContents(folder), before);
}

const TProgressCase kProgressCases[] = {
    {.name = "CancelButton", .way = TCancelWay::cwCancelButton},
    {.name = "EscapeKey", .way = TCancelWay::cwEscapeKey},
    {.name = "CloseBox", .way = TCancelWay::cwCloseBox},
};

INSTANTIATE_TEST_SUITE_P(Ways, SwfConvProgressTest, ::testing::ValuesIn(kProgressCases),
                         ::testing::PrintToStringParamName());

// ---- keys on the progress window: which end the work, which leave it to its end

enum class TKeyWay { kwReturn, kwKeypadEnter, kwTabThenReturn, kwSpaceOnButton, kwEscape, kwAltF4, kwCloseBox };

struct TProgressKeyCase {
    const char* name;
    TKeyWay way;
    bool cancels;
};

class SwfConvProgressKeyTest : public SwfConvProgramTest, public ::testing::WithParamInterface<TProgressKeyCase> {
protected:
    static void Press(HWND window, TKeyWay way) {
        HWND button = ::GetDlgItem(window, IDCANCEL);
        switch (way) {
            case TKeyWay::kwReturn:
                PressKey(button, VK_RETURN);
                break;
            case TKeyWay::kwKeypadEnter:
                PressKey(button, VK_RETURN, TKeyFlags::kfExtended);
                break;
            case TKeyWay::kwTabThenReturn:
                PressKey(button, VK_TAB);
                PressKey(button, VK_RETURN);
                break;
            case TKeyWay::kwSpaceOnButton:
                PressKey(button, VK_SPACE);
                break;
            case TKeyWay::kwEscape:
                PressKey(button, VK_ESCAPE);
                break;
            case TKeyWay::kwAltF4:
                PressKey(button, VK_F4, TKeyFlags::kfAlt);
                break;
            case TKeyWay::kwCloseBox:
                ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
        }
    }
};

// 4 MiB that take the 32-bit zlib under Wine some seconds: long enough for the keys, short enough
// to run to the end where they do nothing. Where the keys cancel, 16 MiB, as for the other ways to
// cancel: the window's thread fetches every message through the wineserver, the work's thread does
// not, so while the server is busy with other programs of the prefix, the work runs on and 4 MiB
// could end before the window has taken the key (and its message keep the program open).
TEST_P(SwfConvProgressKeyTest, EndsTheWorkOrLeavesItToItsEnd) {
    const TProgressKeyCase& row = GetParam();
    const Bytes body = SlowToCompressBytes(row.cancels ? 16u << 20 : 4u << 20);
    const TFiles before{{"film.swf", PlainSwf(body)}};
    WriteBytes(folder / "film.swf", before.at("film.swf"));
    HWND window = ChooseAndWaitForNextWindow("film.swf");
    ASSERT_NE(window, nullptr);
    HWND bar = ::GetDlgItem(window, kProgressBarId);
    ASSERT_NE(bar, nullptr) << "the window after the open dialog is no progress window";
    const int first = PositionAbove(bar, 0);
    ASSERT_GT(first, 0);
    Press(window, row.way);
    if (row.cancels) {
        const std::optional<DWORD> status = program_->WaitForExit(30000);
        ASSERT_TRUE(status.has_value()) << "the program goes on after the cancel: "
                                        << StateAfterTheCancel(*program_, window, first);
        EXPECT_EQ(*status, 0u);
        EXPECT_EQ(FolderContents(folder), before);
        return;
    }
    // Two rises after the keys were posted: the window's loop has taken them while the work went on.
    const int later = PositionAbove(bar, PositionAbove(bar, first));
    EXPECT_GT(later, first) << "the work ended at the keys";
    EXPECT_LT(later, 100) << "the run was at its end before the keys were taken";
    HWND message = program_->WaitForDialog(window, 120000);
    ASSERT_NE(message, nullptr) << "no message after the work";
    EXPECT_EQ(ToUtf8(WindowText(::GetDlgItem(message, kMessageTextId))),
              "Die SWF-Datei \"film.swf\" wurde komprimiert zu \"film_comp.swf\".");
    PressButton(message, IDOK);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(FolderContents(folder), (TFiles{{"film.swf", PlainSwf(body)}, {"film_comp.swf", CompressedSwf(body)}}));
}

const TProgressKeyCase kProgressKeyCases[] = {
    {.name = "Return", .way = TKeyWay::kwReturn, .cancels = false},
    {.name = "KeypadEnter", .way = TKeyWay::kwKeypadEnter, .cancels = false},
    {.name = "TabThenReturn", .way = TKeyWay::kwTabThenReturn, .cancels = false},
    {.name = "SpaceOnTheCancelButton", .way = TKeyWay::kwSpaceOnButton, .cancels = true},
    {.name = "Escape", .way = TKeyWay::kwEscape, .cancels = true},
    {.name = "AltF4", .way = TKeyWay::kwAltF4, .cancels = true},
    {.name = "CloseBox", .way = TKeyWay::kwCloseBox, .cancels = true},
};

INSTANTIATE_TEST_SUITE_P(Keys, SwfConvProgressKeyTest, ::testing::ValuesIn(kProgressKeyCases),
                         ::testing::PrintToStringParamName());

// A console program of the same Wine prefix, idle beside the run (cmd.exe waiting in a console
// window of its own); ended with the test.
class TIdleConsoleProgram {
public:
    TIdleConsoleProgram() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"cmd.exe /k";
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                             &startup, &started_)) {
            ::WaitForInputIdle(started_.hProcess, 10000);
        }
    }
    ~TIdleConsoleProgram() {
        if (started_.hProcess != nullptr) {
            ::TerminateProcess(started_.hProcess, 0);
            ::CloseHandle(started_.hProcess);
            ::CloseHandle(started_.hThread);
        }
    }
    TIdleConsoleProgram(const TIdleConsoleProgram&) = delete;
    TIdleConsoleProgram& operator=(const TIdleConsoleProgram&) = delete;

    bool Running() const {
        return started_.hProcess != nullptr && ::WaitForSingleObject(started_.hProcess, 0) == WAIT_TIMEOUT;
    }

private:
    PROCESS_INFORMATION started_{};
};

// Escape typed on the keyboard, through the system's input queue to whatever has the focus, while a
// second program of the prefix runs: the progress window must be the active one with the focus.
TEST_F(SwfConvProgramTest, KeyboardEscapeCancelsWithASecondProgramBeside) {
    const TIdleConsoleProgram beside;
    ASSERT_TRUE(beside.Running());
    const TFiles before{{"film.swf", PlainSwf(SlowToCompressBytes(16u << 20))}};
    WriteBytes(folder / "film.swf", before.at("film.swf"));
    HWND window = ChooseAndWaitForNextWindow("film.swf");
    ASSERT_NE(window, nullptr);
    ASSERT_GT(PositionAbove(::GetDlgItem(window, kProgressBarId), 0), 0);
    EXPECT_EQ(::GetForegroundWindow(), window) << "the progress window is not the active one";
    ASSERT_TRUE(beside.Running());
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_ESCAPE;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(::SendInput(2, keys, sizeof(INPUT)), 2u);
    const std::optional<DWORD> status = program_->WaitForExit(30000);
    ASSERT_TRUE(status.has_value()) << "the program goes on after Escape";
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(FolderContents(folder), before);
}

// The output's name taken by a folder while the work goes on: the commit fails after the window.
// 2 MiB take the 32-bit zlib under Wine about six seconds.
TEST_F(SwfConvProgramTest, AFailureAfterTheProgressWindowEndsInTheReportAsAShortRunsDoes) {
    // Large enough for the progress window to appear and for the folder below to be made while the
    // work goes on.
    WriteBytes(folder / "film.swf", PlainSwf(SlowToCompressBytes(2u << 20)));
    HWND window = ChooseAndWaitForNextWindow("film.swf");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(::GetDlgItem(window, kProgressBarId), nullptr)
        << "the window after the open dialog is no progress window";
    // Must come after the program has begun and before it commits: a folder there from the start
    // could be refused earlier, without a progress window. The inner folder keeps it from being
    // empty, so that it cannot simply give way to the output.
    ASSERT_TRUE(std::filesystem::create_directories(folder / "film_comp.swf" / "Inhalt"));

    HWND box = program_->WaitForDialog(window);
    ASSERT_NE(box, nullptr) << "no report after the progress window";
    EXPECT_EQ(WindowText(box), L"Anwendungsfehler");
    const std::string report = ToUtf8(WindowText(::GetDlgItem(box, kMessageBoxText)));
    // rfind with position 0 looks at the start alone, so this tests a prefix. The address that
    // follows differs from build to build and is left out.
    EXPECT_EQ(report.rfind("Exception EFCreateError in Modul SwfConv.exe bei ", 0), 0u) << report;
    // Only the end of the path is compared, because the scratch folder before it changes with each
    // run.
    EXPECT_NE(report.find("film_comp.swf\" kann nicht erstellt werden."), std::string::npos) << report;
    // Holds for a window that is hidden and for one already destroyed.
    EXPECT_FALSE(::IsWindowVisible(window)) << "the progress window stays beside the report";
    PressButton(box, IDOK);
    EXPECT_EQ(ExitStatus(), 1u);
    // Compares names alone, since film_comp.swf is a folder here and has no bytes to read.
    EXPECT_EQ(folder.Entries(), (std::set<std::string>{"film.swf", "film_comp.swf"})) << "no temporary is left";
    EXPECT_TRUE(std::filesystem::is_directory(folder / "film_comp.swf"));
}

// ---- long names: the whole message stays on screen

struct TLongNameCase {
    const char* name;
    const char* fileName;  // nullptr: the longest name without spaces the open dialog takes
    // The text has to be higher than one line less than this. With a button 28 pixels high a line
    // has 28 * 8 / 14 = 16, so a value of 4 asks for more than 3 * 16 = 48 pixels.
    int minimumLines;
};

class SwfConvLongNameTest : public SwfConvProgramTest, public ::testing::WithParamInterface<TLongNameCase> {
protected:
    // A name of up to 250 characters without spaces, as cameras and downloads make them. Wine's
    // open dialog overruns a buffer of its own on a path of MAX_PATH characters or more, so the
    // name stays below that, together with its folder and the output's "_comp".
    std::string LongestName() const {
        // Takes off the terminating null, the folder, the backslash after it and "_comp". A folder
        // path of 40 characters leaves 260 - 1 - 40 - 1 - 5 = 213; the output's path then has 40 +
        // 1 + 213 + 5 = 259.
        const std::size_t room = MAX_PATH - 1 - folder.Path().wstring().size() - 1 - std::string("_comp").size();
        const std::size_t length = std::min<std::size_t>(250, room);
        std::string name = "Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p";
        // Overshoots the length in whole words; the resize below cuts it back and leaves 4
        // characters for ".swf".
        while (name.size() < length) {
            name += "_Sonderausgabe";
        }
        name.resize(length - 4);
        return name + ".swf";
    }
};

TEST_P(SwfConvLongNameTest, TheMessageWrapsInsideTwoThirdsOfTheWorkAreaAndGrowsInHeight) {
    const TLongNameCase& row = GetParam();
    const std::string name = row.fileName != nullptr ? row.fileName : LongestName();
    WriteBytes(folder / name, kPlainMovie);
    HWND window = ChooseAndWaitForNextWindow(name);
    ASSERT_NE(window, nullptr);
    HWND text = ::GetDlgItem(window, kMessageTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ToUtf8(WindowText(text)), "Die SWF-Datei \"" + name + "\" wurde komprimiert zu \"" +
                                            name.substr(0, name.size() - 4) + "_comp.swf\".");
    RECT frame{};
    // GetClientRect counts from the window's own corner, GetWindowRect from the screen's. The
    // client area is mapped to the screen as two points, so that the text's box can be compared
    // with it.
    RECT client{};
    RECT textBox{};
    RECT button{};
    ::GetWindowRect(window, &frame);
    ::GetClientRect(window, &client);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ::GetWindowRect(text, &textBox);
    ::GetWindowRect(::GetDlgItem(window, IDOK), &button);
    const RECT work = WorkAreaOf(window);

    EXPECT_TRUE(Contains(work, frame)) << "the window leaves the work area";
    // For a work area 1024 wide the limit is 1024 * 2 / 3 = 682, and one pixel is allowed for
    // rounding.
    EXPECT_LE(frame.right - frame.left, (work.right - work.left) * 2 / 3 + 1);
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
    EXPECT_TRUE(Contains(client, textBox)) << "the text reaches beyond the window";
    EXPECT_LE(textBox.bottom, button.top) << "the text runs into the button";
    // A line is 8 dialog units high, the button 14.
    EXPECT_GT((textBox.bottom - textBox.top) * 14, (button.bottom - button.top) * 8 * (row.minimumLines - 1))
        << "the text did not grow to " << row.minimumLines << " lines";
    PressButton(window, IDOK);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_TRUE(std::filesystem::exists(folder / (name.substr(0, name.size() - 4) + "_comp.swf")));
}

// The first name has a fixed length and so wraps alike in any scratch folder; the second adapts to
// the length of the folder's path.
const TLongNameCase kLongNameCases[] = {
    {.name = "SeventyThreeCharacters",
     .fileName = "Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf",
     .minimumLines = 2},
    {.name = "LongestTheOpenDialogTakes", .fileName = nullptr, .minimumLines = 4},
};

INSTANTIATE_TEST_SUITE_P(Names, SwfConvLongNameTest, ::testing::ValuesIn(kLongNameCases),
                         ::testing::PrintToStringParamName());

// A folder at the top of drive C: with a name of 5 characters, removed with what it holds.
class TShortFolder {
public:
    TShortFolder() {
        // The number stays within 1000 to 9999, so the name always has the letter and four digits.
        // Starting from the process id keeps test programs that run side by side from trying the
        // same names in the same order.
        for (int number = 1000 + static_cast<int>(::GetCurrentProcessId() % 9000);;
             number = 1000 + (number + 1) % 9000) {
            path_ = L"C:\\q" + std::to_wstring(number);
            // Fails for a name that exists, so a success means that this object made the folder.
            // That matters because the destructor deletes everything in it.
            if (::CreateDirectoryW(path_.c_str(), nullptr)) {
                return;
            }
        }
    }
    ~TShortFolder() {
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the same folder a second time, or while the other object still uses it.
    TShortFolder(const TShortFolder&) = delete;
    TShortFolder& operator=(const TShortFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST_F(SwfConvProgramTest, AnOutputNameOf255CharactersConverts) {
    // Wine's open dialog crashes on a chosen path of MAX_PATH characters or more: the input's
    // path, C:\q1234\ and a name of 250, stays one below; the output's name is the longest a
    // file system takes.
    const TShortFolder top;
    // 246 + 4 for ".swf" gives the input's 250 characters, 246 + 9 for "_comp.swf" the output's
    // 255.
    const std::string stem(246, 'n');
    const std::filesystem::path input = top.Path() / PathFromUtf8(stem + ".swf");
    // 8 characters for the folder, 1 for the backslash and 250 for the name make 259. The check
    // notices at once if the folder's name ever changes its length.
    ASSERT_EQ(input.wstring().size(), static_cast<std::size_t>(MAX_PATH - 1));
    WriteBytes(input, kPlainMovie);
    HWND window = ChooseAndWaitForNextWindow(Utf8(input));
    ASSERT_NE(window, nullptr);
    HWND text = ::GetDlgItem(window, kMessageTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(ToUtf8(WindowText(text)),
              "Die SWF-Datei \"" + stem + ".swf\" wurde komprimiert zu \"" + stem + "_comp.swf\".");
    PressButton(window, IDOK);
    EXPECT_EQ(ExitStatus(), 0u);
    EXPECT_EQ(ReadBytes(top.Path() / PathFromUtf8(stem + "_comp.swf")), kPlainMovieCompressed);
    EXPECT_EQ(EntriesOf(top.Path()), (std::set<std::string>{stem + ".swf", stem + "_comp.swf"}));
}

// ---- the executable's own name

TEST_F(SwfConvProgramTest, TitleAndReportFollowTheExecutablesOwnName) {
    // A copy under another name: the title is its name up to the first full stop, the rest of it
    // in lower case; the report names the file as it is.
    const std::filesystem::path renamed = folder / "ÜBUNG.Werkzeug.exe";
    ASSERT_TRUE(::CopyFileW(gSwfConvPath.c_str(), renamed.wstring().c_str(), TRUE));
    // From here on the test uses if and EXPECT instead of ASSERT: an early return would skip the
    // last line and leave the copy's path to the tests that follow.
    const std::wstring original = std::exchange(gSwfConvPath, renamed.wstring());
    WriteBytes(folder / "notes.swf", ToBytes("Hallo"));
    WriteBytes(folder / "broken.swf", kCorruptMovie);

    HWND window = ChooseAndWaitForNextWindow("notes.swf");
    if (window != nullptr) {
        // "ÜBUNG.Werkzeug.exe" is cut to "ÜBUNG", and all but its first letter is put in lower
        // case, the umlaut rule included.
        EXPECT_EQ(ToUtf8(WindowText(window)), "Übung");
        PressButton(window, IDOK);
        EXPECT_EQ(ExitStatus(), 0u);
    }
    // A second start in the same test, now with a movie that fails, to see the name in the report.
    HWND box = ChooseAndWaitForNextWindow("broken.swf");
    if (box != nullptr) {
        const std::string report = ToUtf8(WindowText(::GetDlgItem(box, kMessageBoxText)));
        EXPECT_EQ(report.rfind("Exception EDecompressionError in Modul ÜBUNG.Werkzeug.exe bei ", 0), 0u) << report;
        PressButton(box, IDOK);
        EXPECT_EQ(ExitStatus(), 1u);
    }
    gSwfConvPath = original;
}

// ---- the failure report

struct TFailureCase {
    const char* name;
    // Serves as the expected content after the run as well: a failed conversion must neither add
    // nor change a file.
    TFiles before;
    std::string typed;
    bool inputHeldByAnotherProgram = false;
    // The report's text as a regular expression (ECMAScript, on UTF-8).
    std::string pattern;
    // A file of before that has the read-only attribute.
    std::string readOnly{};
};

class SwfConvFailureTest : public SwfConvProgramTest, public ::testing::WithParamInterface<TFailureCase> {};

// Sets up the row's obstacle, lets the program run into it and matches the report against the
// pattern. After the exit it checks that the folder is as it was before.
TEST_P(SwfConvFailureTest, ReportsInTheErrorBoxEndsWithStatusOneAndLeavesNothing) {
    const TFailureCase& row = GetParam();
    for (const auto& [name, contents] : row.before) {
        WriteBytes(folder / name, contents);
    }
    TKernelHandle holder;
    if (row.inputHeldByAnotherProgram) {
        // A sharing mode of 0 shuts out every other open for as long as holder lives, so it has to
        // outlast the program's attempt.
        holder = TKernelHandle(::CreateFileW((folder / row.typed).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder.IsValid());
    }
    if (!row.readOnly.empty()) {
        ASSERT_TRUE(::SetFileAttributesW((folder / row.readOnly).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    }
    HWND box = ChooseAndWaitForNextWindow(row.typed);
    ASSERT_NE(box, nullptr);

    EXPECT_EQ(WindowText(box), L"Anwendungsfehler");
    EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
    // Which icon it is cannot be read from outside under Wine, where icon handles are per process.
    EXPECT_TRUE(HasIcon(box));
    const std::vector<HWND> buttons = Buttons(box);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(::GetDlgCtrlID(buttons.front()), IDOK);
    HWND text = ::GetDlgItem(box, kMessageBoxText);
    ASSERT_NE(text, nullptr);
    std::string pattern = row.pattern;
    const std::string folderText = Utf8(folder.Path());
    // The folder's path stands in the pattern as <folder>, taken literally.
    static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement $& stands for the matched character and the backslash for itself: C:\\T
    // becomes C:\\\\T, which the expression reads as the plain path.
    const std::string quotedFolder = std::regex_replace(folderText, kSpecial, R"(\$&)");
    // Comes to an end because a Windows path cannot contain < or >, so no replacement brings in a
    // new placeholder. 8 is the length of the placeholder.
    for (std::size_t at; (at = pattern.find("<folder>")) != std::string::npos;) {
        pattern.replace(at, 8, quotedFolder);
    }
    const std::string report = ToUtf8(WindowText(text));
    // regex_match demands the whole report, so anything before the pattern or after its last line
    // break fails.
    EXPECT_TRUE(std::regex_match(report, std::regex(pattern))) << report;

    PressButton(box, IDOK);
    EXPECT_EQ(ExitStatus(), 1u);
    // The comparison below reads the input, which would be refused while this handle excludes
    // other opens.
    holder = TKernelHandle();
    EXPECT_EQ(FolderContents(folder), row.before) << "something was left on disk";
    if (!row.readOnly.empty()) {
        // The attribute must have survived the run. It is taken off afterwards because Windows
        // refuses to delete a read-only file.
        EXPECT_NE(::GetFileAttributesW((folder / row.readOnly).wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        ::SetFileAttributesW((folder / row.readOnly).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// The address is matched by its form alone, eight upper-case hexadecimal digits. Where a system
// text follows, its wording is left open, as it depends on the system's language; but the
// character before the last full stop must be neither a full stop nor a blank, so a text that
// brought its own punctuation would be noticed.
const TFailureCase kFailureCases[] = {
    {.name = "CorruptCompressedFile",
     .before = {{"broken.swf", kCorruptMovie}},
     .typed = "broken.swf",
     .pattern = "Exception EDecompressionError in Modul SwfConv\\.exe bei [0-9A-F]{8}\\.\r\nFehler\\.\r\n"},
    {.name = "FileShorterThanTheHeader",
     .before = {{"short.swf", ToBytes("FWS\x0a")}},
     .typed = "short.swf",
     .pattern = "Exception EReadError in Modul SwfConv\\.exe bei [0-9A-F]{8}\\.\r\nStream-Lesefehler\\.\r\n"},
    {.name = "InputHeldByAnotherProgram",
     .before = {{"held.swf", kPlainMovie}},
     .typed = "held.swf",
     .inputHeldByAnotherProgram = true,
     .pattern = "Exception EFOpenError in Modul SwfConv\\.exe bei [0-9A-F]{8}\\.\r\n"
                "Datei <folder>\\\\held\\.swf kann nicht geöffnet werden\\. [^\r\n]*[^.\r\n ]\\.\r\n"},
    // Five bytes of a plain movie: had the body been read before the output was refused, the
    // report would be EReadError's.
    {.name = "ExistingOutputReadOnly",
     .before = {{"plain.swf", ToBytes("FWS\x0a\x10")}, {"plain_comp.swf", ToBytes("alt")}},
     .typed = "plain.swf",
     .pattern = "Exception EFCreateError in Modul SwfConv\\.exe bei [0-9A-F]{8}\\.\r\n"
                "Datei \"<folder>\\\\plain_comp\\.swf\" kann nicht erstellt werden\\. [^\r\n]*[^.\r\n ]\\.\r\n",
     .readOnly = "plain_comp.swf"},
};

INSTANTIATE_TEST_SUITE_P(Runs, SwfConvFailureTest, ::testing::ValuesIn(kFailureCases),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
