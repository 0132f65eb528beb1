// The progress window inside the test's own process: that work which ends within its second shows
// no window, and what oleacc tells a screen reader of the window, beside the system's own progress
// dialog (IProgressDialog) at the same share.
#include "win32_api.h"

#include <commctrl.h>
#include <oleacc.h>
#include <shlguid.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bstr.h"
#include "failures.h"
#include "named_row.h"
#include "progress.h"
#include "progress_window.h"
#include "win32_desktop.h"
#include "scoped_handles.h"
#include "window_search.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

const std::wstring kCaption = L"Fortschritt-Test";
const std::wstring kText = L"Die SWF-Datei \"film.swf\" wird konvertiert …";
constexpr int kReportedShare = 42;

// ---- which windows appear

// The top-level windows of this thread that are shown while it lives, each once, as a hook on the
// thread's window procedures sees them: however briefly shown, none is missed.
class TShownWindows {
public:
    TShownWindows() {
        current_ = this;
        hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, Record, nullptr, ::GetCurrentThreadId());
    }
    ~TShownWindows() {
        ::UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    TShownWindows(const TShownWindows&) = delete;
    TShownWindows& operator=(const TShownWindows&) = delete;

    bool Hooked() const noexcept { return hook_ != nullptr; }
    const std::vector<HWND>& Windows() const noexcept { return windows_; }

private:
    static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam) {
        const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && current_ != nullptr && call.message == WM_SHOWWINDOW && call.wParam &&
            ::GetAncestor(call.hwnd, GA_ROOT) == call.hwnd) {
            current_->windows_.push_back(call.hwnd);
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline TShownWindows* current_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<HWND> windows_;
};

struct TShortWorkCase {
    const char* name;
    TConversionWork work;
    // The failure work raises, and the progress window raises again, or nullptr.
    const char* kindName;
};

class ProgressShortWorkTest : public ::testing::TestWithParam<TShortWorkCase> {};

TEST_P(ProgressShortWorkTest, WorkThatEndsWithinItsSecondShowsNoWindow) {
    const TShortWorkCase& row = GetParam();
    const TShownWindows shown;
    ASSERT_TRUE(shown.Hooked());
    std::string raised;
    try {
        RunWithProgressWindow(kCaption, kText, row.work);
    } catch (const Exception& failure) {
        raised = std::string(failure.KindName()) + ": " + failure.Message();
    }
    EXPECT_EQ(raised, row.kindName != nullptr ? std::string(row.kindName) + ": Stream-Lesefehler" : "");
    EXPECT_TRUE(shown.Windows().empty()) << shown.Windows().size() << " windows were shown";
}

const TShortWorkCase kShortWorkRows[] = {
    {.name = "EndsAtOnce",
     .work = [](TProgressSink& progress) { progress.ShowShare(kWholeShare); },
     .kindName = nullptr},
    {.name = "FailsAtOnce",
     .work = [](TProgressSink&) { throw EReadError(kReadErrorMessage); },
     .kindName = "EReadError"},
};

INSTANTIATE_TEST_SUITE_P(Works, ProgressShortWorkTest, ::testing::ValuesIn(kShortWorkRows),
                         ::testing::PrintToStringParamName());

TEST(ProgressLongWorkTest, WorkThatGoesOnShowsTheWindowOnceAndEndsWhenItEnds) {
    const TShownWindows shown;
    ASSERT_TRUE(shown.Hooked());
    bool sawWindow = false;
    // Ends once the window is there, or after half a minute without it.
    RunWithProgressWindow(kCaption, kText, [&shown, &sawWindow](TProgressSink& progress) {
        progress.ShowShare(kReportedShare);
        for (int waited = 0; waited < 30000 && !sawWindow; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Read across threads only after the window's thread has shown it and gone on waiting.
            sawWindow = ::FindWindowW(L"#32770", kCaption.c_str()) != nullptr &&
                        ::IsWindowVisible(::FindWindowW(L"#32770", kCaption.c_str()));
        }
    });
    EXPECT_TRUE(sawWindow) << "no progress window appeared";
    ASSERT_EQ(shown.Windows().size(), 1u);
    EXPECT_FALSE(::IsWindow(shown.Windows().front())) << "the window outlives the work";
}

// ---- what a screen reader reads: what oleacc gives for the system's progress dialog

// A text property: its value, or what oleacc answered instead of one.
std::wstring TextProperty(HRESULT answer, const TBstr& text) {
    if (answer == S_OK) {
        return L"\"" + text.Text() + L"\"";
    }
    return answer == S_FALSE ? L"(none)" : L"(" + std::to_wstring(answer) + L")";
}

// What oleacc gives for the client object of window, as one line: role, name, value, description,
// states, default action.
std::string DescribeClient(HWND window) {
    IAccessible* object = nullptr;
    const HRESULT found = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                       reinterpret_cast<void**>(&object));
    if (FAILED(found) || object == nullptr) {
        return "(no object: " + std::to_string(found) + ")";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::wstring line = L"role=";
    VARIANT role{};
    if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        wchar_t roleText[128] = L"";
        ::GetRoleTextW(static_cast<DWORD>(role.lVal), roleText, 128);
        line += roleText;
    }
    ::VariantClear(&role);
    TBstr name, value, description, action;
    line += L" name=" + TextProperty(object->get_accName(self, name.Out()), name);
    line += L" value=" + TextProperty(object->get_accValue(self, value.Out()), value);
    line += L" description=" + TextProperty(object->get_accDescription(self, description.Out()), description);
    VARIANT state{};
    line += L" states=[";
    if (object->get_accState(self, &state) == S_OK && state.vt == VT_I4) {
        for (DWORD bit = 1; bit != 0; bit <<= 1) {
            if ((static_cast<DWORD>(state.lVal) & bit) != 0) {
                wchar_t stateText[128] = L"";
                ::GetStateTextW(bit, stateText, 128);
                line += std::wstring(stateText) + L";";
            }
        }
    }
    ::VariantClear(&state);
    line += L"] action=" + TextProperty(object->get_accDefaultAction(self, action.Out()), action);
    object->Release();
    return ToUtf8(line);
}

// A shown window of this process with a progress bar, other than except; null after half a minute.
HWND WaitForProgressWindow(HWND except = nullptr) {
    for (int waited = 0; waited < 30000; waited += 50) {
        const HWND found = FindShownWindow([except](HWND window) {
            return window != except && ProcessOf(window) == ::GetCurrentProcessId() &&
                   ::FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr) != nullptr;
        });
        if (found != nullptr) {
            return found;
        }
        ::Sleep(50);
    }
    return nullptr;
}

// The first child of window of the class, with the text, if given.
HWND ChildOf(HWND window, const wchar_t* className, const std::wstring& text = {}) {
    return ::FindWindowExW(window, nullptr, className, text.empty() ? nullptr : text.c_str());
}

DWORD WINAPI ShowUntilCancelled(void*) {
    try {
        RunWithProgressWindow(kCaption, kText, [](TProgressSink& progress) {
            progress.ShowShare(kReportedShare);
            while (!progress.CancelRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            throw TConversionCancelled();
        });
    } catch (const TConversionCancelled&) {
    }
    return 0;
}

// COM for this thread while it lives.
class TComApartment {
public:
    TComApartment() : initialised_(SUCCEEDED(::CoInitialize(nullptr))) {}
    ~TComApartment() {
        if (initialised_) {
            ::CoUninitialize();
        }
    }
    TComApartment(const TComApartment&) = delete;
    TComApartment& operator=(const TComApartment&) = delete;

private:
    bool initialised_;
};

TEST(ProgressTwinTest, OleaccGivesWhatItGivesForTheSystemsProgressDialog) {
    struct TRead {
        std::string window, text, bar, button;
        int position = -1;
    } ours, twin;

    const TKernelHandle thread(::CreateThread(nullptr, 0, ShowUntilCancelled, nullptr, 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    HWND window = WaitForProgressWindow();
    ASSERT_NE(window, nullptr) << "no progress window appeared";
    HWND bar = ::GetDlgItem(window, kProgressBarId);
    for (int waited = 0; waited < 30000 && ::SendMessageW(bar, PBM_GETPOS, 0, 0) != kReportedShare; waited += 50) {
        ::Sleep(50);
    }
    ours = {DescribeClient(window), DescribeClient(::GetDlgItem(window, kProgressTextId)), DescribeClient(bar),
            DescribeClient(::GetDlgItem(window, IDCANCEL)), static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0))};
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), 30000), WAIT_OBJECT_0);

    const TComApartment com;
    IProgressDialog* system = nullptr;
    ASSERT_EQ(::CoCreateInstance(CLSID_ProgressDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IProgressDialog,
                                 reinterpret_cast<void**>(&system)),
              S_OK);
    system->SetTitle(kCaption.c_str());
    system->SetLine(1, kText.c_str(), FALSE, nullptr);
    system->StartProgressDialog(nullptr, nullptr, PROGDLG_NORMAL, nullptr);
    system->SetProgress(kReportedShare, kWholeShare);
    HWND twinWindow = WaitForProgressWindow();
    if (twinWindow != nullptr) {
        HWND twinBar = ChildOf(twinWindow, PROGRESS_CLASSW);
        for (int waited = 0; waited < 30000 && ::SendMessageW(twinBar, PBM_GETPOS, 0, 0) != kReportedShare;
             waited += 50) {
            ::Sleep(50);
        }
        twin = {DescribeClient(twinWindow), DescribeClient(ChildOf(twinWindow, L"Static", kText)),
                DescribeClient(twinBar), DescribeClient(ChildOf(twinWindow, L"Button")),
                static_cast<int>(::SendMessageW(twinBar, PBM_GETPOS, 0, 0))};
    }
    system->StopProgressDialog();
    system->Release();
    ASSERT_NE(twinWindow, nullptr) << "the system's progress dialog did not appear";

    EXPECT_EQ(ours.position, kReportedShare);
    EXPECT_EQ(ours.position, twin.position);
    EXPECT_EQ(ours.window, twin.window);
    EXPECT_EQ(ours.text, twin.text);
    EXPECT_EQ(ours.bar, twin.bar);
    // Both buttons say Cancel in the user's interface language.
    const auto name = [](const std::string& line) {
        return line.substr(line.find(" name="), line.find(" value=") - line.find(" name="));
    };
    EXPECT_EQ(name(ours.button), name(twin.button)) << ours.button << "\n" << twin.button;
}

// ---- the cursor

// The cursor the system shows now.
HCURSOR CurrentCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return ::GetCursorInfo(&info) ? info.hCursor : nullptr;
}

TEST(ProgressCursorTest, TheWaitCursorWhileTheWorkRunsTheBusyOneOverTheWindowAndTheArrowAfter) {
    HCURSOR whileWorking = nullptr, overTheWindow = nullptr;
    TWin32Desktop desktop;
    desktop.RunWithProgress("Die SWF-Datei \"film.swf\" wird konvertiert …", [&whileWorking,
                                                                              &overTheWindow](TProgressSink&) {
        whileWorking = CurrentCursor();
        if (HWND window = WaitForProgressWindow()) {
            // As the pointer moving over it would ask the window.
            ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            overTheWindow = CurrentCursor();
        }
    });
    EXPECT_EQ(whileWorking, ::LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_EQ(overTheWindow, ::LoadCursorW(nullptr, IDC_APPSTARTING)) << "a window that takes clicks";
    EXPECT_EQ(CurrentCursor(), ::LoadCursorW(nullptr, IDC_ARROW)) << "the message shows the arrow";
}

}  // namespace
}  // namespace swfconv::test
