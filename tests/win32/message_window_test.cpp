// The message window inside the test's own process: its text as the real static control paints
// it into a bitmap of the test's own, and what oleacc tells a screen reader of it, beside a
// MessageBoxW with the same text.
#include "win32_api.h"

#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bstr.h"
#include "message_window.h"
#include "named_row.h"
#include "scoped_gdi.h"
#include "scoped_handles.h"
#include "swf_files.h"
#include "window_search.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

DWORD WINAPI ShowOnThread(void* show) {
    (*static_cast<const std::function<void()>*>(show))();
    return 0;
}

bool IsMessageWindow(HWND window) {
    return ::GetDlgItem(window, kMessageTextId) != nullptr;
}

bool IsAnyWindow(HWND) {
    return true;
}

// Shows a modal window on a thread of its own and closes it again on every path.
class TWindowOnThread {
public:
    TWindowOnThread(std::function<void()> show, bool (*accepts)(HWND)) : show_(std::move(show)), accepts_(accepts) {
        thread_ = TKernelHandle(::CreateThread(nullptr, 0, ShowOnThread, &show_, 0, &threadId_));
    }
    TWindowOnThread(const TWindowOnThread&) = delete;
    TWindowOnThread& operator=(const TWindowOnThread&) = delete;
    ~TWindowOnThread() {
        for (int attempt = 0; attempt < 100 && ::WaitForSingleObject(thread_.Get(), 100) == WAIT_TIMEOUT; ++attempt) {
            if (HWND window = Window(0)) {
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            }
        }
    }

    // The window once it is shown; null after timeoutMs.
    HWND Window(DWORD timeoutMs = 30000) const {
        const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
        do {
            if (HWND found = FindShownWindow(accepts_, threadId_)) {
                return found;
            }
            ::Sleep(20);
        } while (::GetTickCount64() < deadline);
        return nullptr;
    }

    DWORD ThreadId() const noexcept { return threadId_; }

private:
    std::function<void()> show_;
    bool (*accepts_)(HWND);
    DWORD threadId_ = 0;
    TKernelHandle thread_;
};

constexpr std::wstring_view kCaption = L"Nachrichtenfenster-Test";

// The message window with text, shown through the desktop's own function.
class TMessageWindowOnThread : public TWindowOnThread {
public:
    explicit TMessageWindowOnThread(std::wstring text)
        : TWindowOnThread([text = std::move(text)] { ShowMessageWindow(std::wstring(kCaption), text); },
                          IsMessageWindow) {}
};

// The control's client area as it paints itself, one 0x00RRGGBB value a pixel, rows top down.
struct TPainted {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

TPainted PaintClient(HWND control) {
    RECT client{};
    ::GetClientRect(control, &client);
    TPainted painted{client.right, client.bottom, {}};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = painted.width;
    format.bmiHeader.biHeight = -painted.height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    const TWindowDC screen(nullptr);
    const TMemoryDC memory(screen.Get());
    void* bits = nullptr;
    const TGdiObject<HBITMAP> bitmap(::CreateDIBSection(screen.Get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (memory.Get() == nullptr || bitmap.Get() == nullptr) {
        return painted;
    }
    const TSelection selected(memory.Get(), bitmap.Get());
    // Sent, not posted: the window's thread paints into this thread's bitmap before it returns.
    ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory.Get()), PRF_CLIENT | PRF_ERASEBKGND);
    ::GdiFlush();
    const auto* first = static_cast<const std::uint32_t*>(bits);
    painted.pixels.assign(first, first + static_cast<std::size_t>(painted.width) * painted.height);
    return painted;
}

struct TLineHeights {
    int line = 0;    // of the control's font
    int needed = 0;  // the text's, wrapped at the control's width the way the window measures it
};

TLineHeights MeasureInControl(HWND control, const std::wstring& text) {
    RECT client{};
    ::GetClientRect(control, &client);
    const TWindowDC dc(control);
    const TSelection font(dc.Get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc.Get(), &metrics);
    RECT bounds{0, 0, client.right, 0};
    ::DrawTextW(dc.Get(), text.c_str(), static_cast<int>(text.size()), &bounds,
                DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_EXPANDTABS | DT_NOPREFIX);
    return {metrics.tmHeight, bounds.bottom};
}

struct TPaintCase {
    const char* name;
    std::wstring text;
    int minimumLines;
};

class MessageWindowPaintTest : public ::testing::TestWithParam<TPaintCase> {};

TEST_P(MessageWindowPaintTest, EveryLineOfTheTextIsPaintedInsideTheControl) {
    const TPaintCase& row = GetParam();
    TMessageWindowOnThread shown(row.text);
    HWND window = shown.Window();
    ASSERT_NE(window, nullptr) << "no message window appeared";
    HWND control = ::GetDlgItem(window, kMessageTextId);
    ASSERT_NE(control, nullptr);

    const TLineHeights heights = MeasureInControl(control, row.text);
    const TPainted painted = PaintClient(control);
    ASSERT_GT(heights.line, 0);
    ASSERT_EQ(painted.pixels.size(), static_cast<std::size_t>(painted.width) * painted.height);
    EXPECT_LE(heights.needed, painted.height) << "the control is too low for its text";
    const int lines = painted.height / heights.line;
    EXPECT_GE(lines, row.minimumLines);

    // The background is the colour most pixels have; every line's band holds some of the text's.
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t pixel : painted.pixels) {
        ++counts[pixel & 0xFFFFFF];
    }
    const std::uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first;
    for (int line = 0; line < lines; ++line) {
        bool inked = false;
        for (int y = line * heights.line; y < (line + 1) * heights.line && !inked; ++y) {
            for (int x = 0; x < painted.width && !inked; ++x) {
                inked = (painted.pixels[static_cast<std::size_t>(y) * painted.width + x] & 0xFFFFFF) != background;
            }
        }
        EXPECT_TRUE(inked) << "line " << line + 1 << " of " << lines << " is blank: the text was cut off";
    }
}

std::wstring CompressedMessage(const std::wstring& name) {
    return L"Die SWF-Datei \"" + name + L"\" wurde komprimiert zu \"" + name.substr(0, name.size() - 4) +
           L"_comp.swf\".";
}

const TPaintCase kPaintCases[] = {
    {.name = "ShortText", .text = L"Keine gültige SWF-Datei!", .minimumLines = 1},
    {.name = "NameOf73Characters",
     .text = CompressedMessage(L"Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf"),
     .minimumLines = 2},
    {.name = "NameOf250CharactersWithoutSpaces",
     .text = CompressedMessage(ToWide(NameWithoutSpaces(250))),
     .minimumLines = 4},
};

INSTANTIATE_TEST_SUITE_P(Texts, MessageWindowPaintTest, ::testing::ValuesIn(kPaintCases),
                         ::testing::PrintToStringParamName());

// ---- what a screen reader reads: what oleacc gives for a MessageBoxW with the same text

class TAccessible {
public:
    TAccessible() = default;
    TAccessible(const TAccessible&) = delete;
    TAccessible& operator=(const TAccessible&) = delete;
    ~TAccessible() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    void** Out() noexcept { return reinterpret_cast<void**>(&object_); }
    IAccessible* Get() const noexcept { return object_; }

private:
    IAccessible* object_ = nullptr;
};

std::wstring Quoted(const std::wstring& text) {
    std::wstring shown = L"\"";
    for (const wchar_t c : text) {
        if (c == L'\n') {
            shown += L"\\n";
        } else if (c == L'\r') {
            shown += L"\\r";
        } else {
            shown += c;
        }
    }
    return shown + L"\"";
}

std::wstring Hex(long value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%lX", static_cast<unsigned long>(value));
    return text;
}

// A text property: its value, or what oleacc answered instead of one.
std::wstring TextProperty(HRESULT answer, const TBstr& text) {
    if (answer == S_OK) {
        return Quoted(text.Text());
    }
    return answer == S_FALSE ? L"(none)" : L"(" + Hex(answer) + L")";
}

// What oleacc gives for the object id of window (OBJID_WINDOW or OBJID_CLIENT), as one line:
// role, name, value, description, states, default action, keyboard shortcut, number of children.
std::wstring DescribeObject(HWND window, LONG id) {
    TAccessible object;
    const HRESULT found = ::AccessibleObjectFromWindow(window, static_cast<DWORD>(id), IID_IAccessible, object.Out());
    if (FAILED(found) || object.Get() == nullptr) {
        return L"(no object: " + Hex(found) + L")";
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::wstring line;
    VARIANT role{};
    if (object.Get()->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        wchar_t roleText[128] = L"";
        ::GetRoleTextW(static_cast<DWORD>(role.lVal), roleText, 128);
        line += L"role=" + std::wstring(roleText);
    } else {
        line += L"role=(none)";
    }
    ::VariantClear(&role);
    TBstr name, value, description, action, shortcut;
    line += L" name=" + TextProperty(object.Get()->get_accName(self, name.Out()), name);
    line += L" value=" + TextProperty(object.Get()->get_accValue(self, value.Out()), value);
    line += L" description=" + TextProperty(object.Get()->get_accDescription(self, description.Out()), description);
    VARIANT state{};
    line += L" states=[";
    if (object.Get()->get_accState(self, &state) == S_OK && state.vt == VT_I4) {
        bool first = true;
        for (DWORD bit = 1; bit != 0; bit <<= 1) {
            if ((static_cast<DWORD>(state.lVal) & bit) != 0) {
                wchar_t stateText[128] = L"";
                ::GetStateTextW(bit, stateText, 128);
                line += (first ? L"" : L" ") + std::wstring(stateText);
                first = false;
            }
        }
    }
    ::VariantClear(&state);
    line += L"]";
    line += L" action=" + TextProperty(object.Get()->get_accDefaultAction(self, action.Out()), action);
    line += L" shortcut=" + TextProperty(object.Get()->get_accKeyboardShortcut(self, shortcut.Out()), shortcut);
    long children = 0;
    line += L" children=" + (object.Get()->get_accChildCount(&children) == S_OK ? std::to_wstring(children) : L"?");
    return line;
}

// What oleacc gives for a top-level window and its child windows, as a screen reader finds the
// message there: the window's own object, its client area's (without the number of children), and
// the client objects of the children that have a name, sorted. A MessageBoxW under Wine keeps a
// nameless icon control without an icon and puts its button before its text; neither is read.
struct TAccessibleWindow {
    std::wstring window;
    std::wstring client;
    std::vector<std::wstring> namedChildren;
    std::wstring all;  // every object in order, for the failure message
};

bool operator==(const TAccessibleWindow& a, const TAccessibleWindow& b) {
    return a.window == b.window && a.client == b.client && a.namedChildren == b.namedChildren;
}

void PrintTo(const TAccessibleWindow& read, std::ostream* out) {
    *out << "\n" << ToUtf8(read.all);
}

std::wstring WithoutChildCount(const std::wstring& line) {
    return line.substr(0, line.rfind(L" children="));
}

// Whether window is the active window with the keyboard focus on one of its controls, as it is
// when it has just appeared in front of the user. Windows of tests running beside this one can
// take the activation away, and what oleacc says of the focus depends on it.
bool IsActiveWithFocus(HWND window, DWORD threadId) {
    GUITHREADINFO input{};
    input.cbSize = sizeof input;
    return ::GetForegroundWindow() == window && ::GetGUIThreadInfo(threadId, &input) && input.hwndFocus != nullptr &&
           ::IsChild(window, input.hwndFocus);
}

TAccessibleWindow ReadAccessibleWindowOnce(HWND window) {
    TAccessibleWindow read{DescribeObject(window, OBJID_WINDOW), DescribeObject(window, OBJID_CLIENT), {}, {}};
    read.all = L"window: " + read.window + L"\nclient: " + read.client + L"\n";
    read.client = WithoutChildCount(read.client);
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring client = DescribeObject(child, OBJID_CLIENT);
        read.all += L"  window: " + DescribeObject(child, OBJID_WINDOW) + L"\n  client: " + client + L"\n";
        if (client.find(L" name=\"") != std::wstring::npos) {
            read.namedChildren.push_back(client);
        }
    }
    std::sort(read.namedChildren.begin(), read.namedChildren.end());
    return read;
}

// What oleacc gives for window while it is active with the focus on a control, read again until the
// activation held from before the reading to after it; what was read last when it never held.
TAccessibleWindow ReadAccessibleWindow(HWND window, DWORD threadId) {
    TAccessibleWindow read;
    const ULONGLONG deadline = ::GetTickCount64() + 20000;
    do {
        if (!IsActiveWithFocus(window, threadId)) {
            ::SetForegroundWindow(window);
            ::Sleep(50);
            continue;
        }
        read = ReadAccessibleWindowOnce(window);
        if (IsActiveWithFocus(window, threadId)) {
            return read;
        }
    } while (::GetTickCount64() < deadline);
    read.all = L"(never active with the focus on a control while read)\n" + read.all;
    return read;
}

struct TAccessibleCase {
    const char* name;
    std::wstring text;
};

class MessageBoxTwinTest : public ::testing::TestWithParam<TAccessibleCase> {};

TEST_P(MessageBoxTwinTest, OleaccGivesWhatItGivesForAMessageBox) {
    const TAccessibleCase& row = GetParam();
    TAccessibleWindow ours, twin;
    {
        TMessageWindowOnThread shown(row.text);
        HWND window = shown.Window();
        ASSERT_NE(window, nullptr) << "no message window appeared";
        ours = ReadAccessibleWindow(window, shown.ThreadId());
    }
    {
        TWindowOnThread shown([&row] { ::MessageBoxW(nullptr, row.text.c_str(), kCaption.data(), MB_OK); },
                              IsAnyWindow);
        HWND window = shown.Window();
        ASSERT_NE(window, nullptr) << "no message box appeared";
        twin = ReadAccessibleWindow(window, shown.ThreadId());
    }
    ASSERT_FALSE(twin.namedChildren.empty()) << "oleacc names nothing in the message box";
    EXPECT_EQ(ours, twin);
}

const TAccessibleCase kAccessibleCases[] = {
    {.name = "ShortText", .text = L"Keine gültige SWF-Datei!"},
    {.name = "NameOf73Characters",
     .text = CompressedMessage(L"Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf")},
};

INSTANTIATE_TEST_SUITE_P(Texts, MessageBoxTwinTest, ::testing::ValuesIn(kAccessibleCases),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
