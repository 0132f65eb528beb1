#include "window_search.h"

namespace swfconv::test {

namespace {

struct TSearch {
    const std::function<bool(HWND)>& accepts;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<TSearch*>(data);
    if (::IsWindowVisible(window) && search.accepts(window)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindShownWindow(const std::function<bool(HWND)>& accepts, DWORD threadId) {
    TSearch search{accepts, nullptr};
    if (threadId != 0) {
        ::EnumThreadWindows(threadId, Visit, reinterpret_cast<LPARAM>(&search));
    } else {
        ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    return process;
}

}  // namespace swfconv::test
