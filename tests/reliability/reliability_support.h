#pragma once

// Helpers shared by the fault and bad-input suites: scratch folders, whole-file reads and writes,
// an independent zlib oracle, and a conversion run in a child process with a fault applied first.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace reliability {

using TBytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

TBytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const TBytes& bytes);
bool FileExists(const std::string& path);

// Names in folder that look like the core's named temporaries (".swfconv-<8 chars>.tmp").
std::vector<std::string> TemporariesIn(const std::filesystem::path& folder);
// The /proc path of a file in folder, other than input, that the process pid holds open: the
// output it is writing, named or not. Nothing when there is none.
std::optional<std::string> FileBeingWrittenBy(pid_t pid, const std::filesystem::path& folder, const std::string& input);
// Every name in folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder);

// An SWF header: letter, "WS", version, little-endian length.
TBytes SwfHeader(char letter, std::uint8_t version, std::uint32_t fileLength);
// zlib's own one-shot compress2 at level 9: an oracle independent of the core's codec.
TBytes ZlibCompress(const TBytes& plain);
// zlib's own inflate of the stream at the start of input: its content, and in consumed the
// stream's length. Raises std::runtime_error when zlib cannot reach the stream's end.
TBytes InflateWithZlib(const std::uint8_t* input, std::size_t length, std::size_t* consumed = nullptr);
// A zlib stream of mebibytes MiB of zeros, about 1 KiB per MiB. Built by repeating the bytes that
// zlib gives for one MiB after a full flush (which resets its state, so every MiB gives the same
// bytes): a gibibyte is ready at once instead of after seconds of deflate.
TBytes ZerosZlibStream(std::size_t mebibytes);
// header + body in one buffer.
TBytes Concatenate(const TBytes& header, const TBytes& body);
// Deterministic bytes that deflate cannot shrink.
TBytes IncompressibleBytes(std::size_t count, std::uint32_t seed = 1);
// Deterministic text-like bytes that compress well but not trivially.
TBytes MovieLikeBytes(std::size_t count);

// What one run of the program ended with, as the desktop saw it.
struct TRunOutcome {
    bool exited = false;  // false: ended by a signal
    int exitStatus = -1;
    int signal = 0;
    std::optional<std::string> failureKind;     // set when a failure report was shown
    std::optional<std::string> failureMessage;
    std::vector<std::string> infoMessages;
    long maxRssKiB = 0;  // the child's peak resident set
    std::string Describe() const;
};

// Runs the program in the calling process through RunProgram with a scripted desktop that chooses
// path, calling beforeChoosing first. Returns the exit status and the outcome.
TRunOutcome RunProgramHere(const std::string& path, const std::function<void()>& beforeChoosing = {});

struct TChildSetup {
    // Runs in the child before the program starts: limits, signals, privileges.
    std::function<void()> prepare;
    // Runs in the child just before the desktop hands back the chosen path (in-process only).
    std::function<void()> beforeChoosing;
    // Starts the program as a fresh process (the convert-once helper) instead of running it in the
    // forked copy of the test: a clean address space for memory limits and peak figures.
    bool freshProcess = false;
};

// A started child and the pipe on which it reports its outcome.
struct TChild {
    pid_t pid = -1;
    int outcomeFd = -1;
};

// Starts the program on path in a child process with setup applied; returns at once.
TChild StartProgramInChild(const std::string& path, const TChildSetup& setup = {});
// Waits for the child to end, collecting its report, exit and peak resident set.
TRunOutcome WaitForChild(TChild child);
// Both in one.
TRunOutcome RunProgramInChild(const std::string& path, const TChildSetup& setup = {});

// The outcome as lines on a descriptor, and back.
void WriteOutcome(int fd, const TRunOutcome& outcome);
void ParseOutcome(const std::string& text, TRunOutcome& outcome);

// Virtual memory of the calling process now, in bytes.
std::uint64_t CurrentAddressSpace();

// True when built with AddressSanitizer, whose shadow memory defeats an address-space limit.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace reliability
