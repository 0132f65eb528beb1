#pragma once

#include <functional>
#include <optional>
#include <string>

#include "progress.h"

namespace swfconv {

// The part of a run between the chosen file and its message: everything that may take long.
using TConversionWork = std::function<void(TProgressSink& progress)>;

// What the conversion run needs from the desktop. Each shell implements it; tests script it.
class TUserInterface {
public:
    virtual ~TUserInterface() = default;

    // The full path (UTF-8) of an existing file the user chose, or nothing when cancelled.
    virtual std::optional<std::string> ChooseSwfFile() = 0;

    // Runs work to its end and returns, raising whatever work raised. A desktop may show text and
    // the share work reports to its sink while it runs, and let the user cancel it there; work that
    // ends within about a second shows nothing. The desktop's windows stay on the calling thread.
    // This one runs work here and now with a sink that shows nothing and never cancels.
    virtual void RunWithProgress(const std::string& text, const TConversionWork& work) {
        static_cast<void>(text);
        TProgressSink quiet;
        work(quiet);
    }

    // Shows text modally and returns when the user has dismissed it.
    virtual void ShowInfoMessage(const std::string& text) = 0;
};

}  // namespace swfconv
