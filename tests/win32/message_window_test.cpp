// The message window's text as the real static control paints it: shown in this process, so that
// the control can paint into a bitmap of the test's own.
#include "win32_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "message_window.h"
#include "named_row.h"
#include "scoped_handles.h"

namespace swfconv::test {
namespace {

constexpr std::wstring_view kCaption = L"Nachrichtenfenster-Test";

struct TShownWindow {
    std::wstring text;
    DWORD threadId = 0;
};

DWORD WINAPI ShowWindowThread(void* data) {
    const auto& shown = *static_cast<const TShownWindow*>(data);
    ShowMessageWindow(std::wstring(kCaption), shown.text);
    return 0;
}

BOOL CALLBACK FindShownDialog(HWND window, LPARAM found) {
    if (::IsWindowVisible(window) && ::GetDlgItem(window, kMessageTextId) != nullptr) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// Shows the message window on a thread of its own and closes it again on every path.
class TMessageWindowOnThread {
public:
    explicit TMessageWindowOnThread(std::wstring text) : shown_{std::move(text)} {
        thread_ = TKernelHandle(::CreateThread(nullptr, 0, ShowWindowThread, &shown_, 0, &shown_.threadId));
    }
    TMessageWindowOnThread(const TMessageWindowOnThread&) = delete;
    TMessageWindowOnThread& operator=(const TMessageWindowOnThread&) = delete;
    ~TMessageWindowOnThread() {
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
            HWND found = nullptr;
            ::EnumThreadWindows(shown_.threadId, FindShownDialog, reinterpret_cast<LPARAM>(&found));
            if (found != nullptr) {
                return found;
            }
            ::Sleep(20);
        } while (::GetTickCount64() < deadline);
        return nullptr;
    }

private:
    TShownWindow shown_;
    TKernelHandle thread_;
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

struct TPaintCase : TNamedRow {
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

std::wstring NameWithoutSpaces(std::size_t length) {
    std::wstring name;
    while (name.size() < length) {
        name += L"Zeichentrickfilm";
    }
    name.resize(length - 4);
    return name + L".swf";
}

std::wstring CompressedMessage(const std::wstring& name) {
    return L"Die SWF-Datei \"" + name + L"\" wurde komprimiert zu \"" + name.substr(0, name.size() - 4) +
           L"_comp.swf\".";
}

const TPaintCase kPaintCases[] = {
    {"ShortText", L"Keine gültige SWF-Datei!", 1},
    {"NameOf73Characters",
     CompressedMessage(L"Zeichentrickfilm_Folge_01_Die_Reise_zum_Mittelpunkt_der_Erde_HD_1080p.swf"), 2},
    {"NameOf250CharactersWithoutSpaces", CompressedMessage(NameWithoutSpaces(250)), 4},
};

INSTANTIATE_TEST_SUITE_P(Texts, MessageWindowPaintTest, ::testing::ValuesIn(kPaintCases),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
