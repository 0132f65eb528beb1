#pragma once

#include <exception>
#include <string>

namespace swfconv {

// Root of every failure the program raises. A failure carries its German message, the name of its
// kind (shown by the failure report) and the code location where it was raised.
class Exception : public std::exception {
public:
    explicit Exception(std::string message);

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The kind's own class name, for example "EDecompressionError".
    virtual const char* KindName() const noexcept { return "Exception"; }

    // An address inside the code that raised the failure; identifies the raise site.
    const void* Location() const noexcept { return location_; }

protected:
    Exception(std::string message, const void* location);

private:
    std::string message_;
    const void* location_;
};

// Declares a failure kind under its parent. The public constructor is kept out of line so that its
// return address is the raise site.
#define SWFCONV_FAILURE_KIND(Kind, Parent)                                                        \
    class Kind : public Parent {                                                                  \
    public:                                                                                       \
        [[gnu::noinline]] explicit Kind(std::string message)                                      \
            : Parent(std::move(message), __builtin_return_address(0)) {}                          \
        const char* KindName() const noexcept override { return #Kind; }                          \
                                                                                                  \
    protected:                                                                                    \
        Kind(std::string message, const void* location) : Parent(std::move(message), location) {} \
    }

SWFCONV_FAILURE_KIND(EStreamError, Exception);
SWFCONV_FAILURE_KIND(EFileStreamError, EStreamError);
SWFCONV_FAILURE_KIND(EFOpenError, EFileStreamError);
SWFCONV_FAILURE_KIND(EFCreateError, EFileStreamError);
SWFCONV_FAILURE_KIND(EFilerError, EStreamError);
SWFCONV_FAILURE_KIND(EReadError, EFilerError);
SWFCONV_FAILURE_KIND(EWriteError, EFilerError);
SWFCONV_FAILURE_KIND(EHeapException, Exception);
SWFCONV_FAILURE_KIND(EOutOfMemory, EHeapException);
SWFCONV_FAILURE_KIND(EZlibError, Exception);
SWFCONV_FAILURE_KIND(ECompressionError, EZlibError);
SWFCONV_FAILURE_KIND(EDecompressionError, EZlibError);

#undef SWFCONV_FAILURE_KIND

// The fixed messages of the failures that have one.
inline constexpr const char* kReadErrorMessage = "Stream-Lesefehler";
inline constexpr const char* kWriteErrorMessage = "Stream-Schreibfehler";
inline constexpr const char* kMemoryStreamGrowthMessage =
    "Expandieren des Speicher-Stream wegen Speichermangel nicht möglich";
inline constexpr const char* kOutOfMemoryMessage = "Zu wenig Arbeitsspeicher";
inline constexpr const char* kZlibErrorMessage = "Fehler";

// The reasons the messages give where the system has none, or none a user could act on.
inline constexpr const char* kHeldByAnotherProgramText = "Die Datei wird gerade von einem anderen Programm verwendet";
inline constexpr const char* kNothingWrittenText = "Der Datenträger hat keine Daten angenommen";
inline constexpr const char* kOutputIsTheInputText = "Sie ist die Datei, die gerade konvertiert wird";
inline constexpr const char* kNotARegularFileText = "Sie ist keine gewöhnliche Datei";

// "Datei %s kann nicht geöffnet werden. %s"
std::string OpenErrorMessage(const std::string& path, const std::string& systemText);
// "Datei \"%s\" kann nicht erstellt werden. %s"
std::string CreateErrorMessage(const std::string& path, const std::string& systemText);
// "Stream-Schreibfehler. %s"
std::string WriteErrorMessage(const std::string& systemText);
// Who may use the copy of a file's old content that a write in place keeps, as far as the process
// could give it the file's access: all of it; the file's group and mode, but the writer owns it;
// the writer owns it, and the file's group has no rights on it (the process is not in that group);
// the rights a new file in the folder gets (Windows).
enum class TKeptCopyAccess { caAsTheFile, caOwnedByTheWriter, caWithoutTheGroup, caAsANewFile };
using enum TKeptCopyAccess;

// Where the old content of a file lies that could not be put back after a failed write into it,
// and, where the copy has not all of the file's access, who has it.
std::string OldContentKeptText(const std::string& path, TKeptCopyAccess access = caAsTheFile);
// Where an earlier run that wrote the file in place left its copy of the content before it.
std::string EarlierCopyText(const std::string& path);

}  // namespace swfconv
