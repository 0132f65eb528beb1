/*
 * Captures where a failure is raised and composes the German texts it carries, as plain
 * concatenation without a closing full stop.
 */
#include "failures.h"

#include <utility>

namespace swfconv {

// Inlined, this would record the return address of the function that raises, a place in that
// function's caller.
[[gnu::noinline]] Exception::Exception(std::string message)
    : message_(std::move(message)), location_(__builtin_return_address(0)) {}

// For derived kinds, which take the address in their own constructor and hand it up; taken here,
// it would point into that constructor.
Exception::Exception(std::string message, const void* location) : message_(std::move(message)), location_(location) {}

std::string OpenErrorMessage(const std::string& path, const std::string& systemText) {
    return "Datei " + path + " kann nicht geöffnet werden. " + systemText;
}

std::string CreateErrorMessage(const std::string& path, const std::string& systemText) {
    return "Datei \"" + path + "\" kann nicht erstellt werden. " + systemText;
}

std::string WriteErrorMessage(const std::string& systemText) {
    return std::string(kWriteErrorMessage) + ". " + systemText;
}

std::string OldContentKeptText(const std::string& path, TKeptCopyAccess access) {
    std::string text = "Der bisherige Inhalt der Datei liegt in \"" + path + "\"";
    // Each case only appends a clause: caOwnedByTheWriter turns "… liegt in "a.swf"" into "… liegt
    // in "a.swf"; diese Kopie gehört Ihnen".
    switch (access) {
        case caAsTheFile:
            break;
        case caOwnedByTheWriter:
            text += "; diese Kopie gehört Ihnen";
            break;
        case caWithoutTheGroup:
            text += "; diese Kopie gehört Ihnen, die Gruppe der Datei kann sie nicht lesen";
            break;
        case caAsANewFile:
            text += "; diese Kopie hat die Rechte einer neuen Datei im Ordner";
            break;
    }
    return text;
}

std::string EarlierCopyText(const std::string& path) {
    return "Eine frühere Konvertierung hat den damaligen Inhalt der Datei in \"" + path + "\" hinterlassen";
}

}  // namespace swfconv
