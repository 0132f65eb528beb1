/*
 * Builds test inputs, runs the converter on them and reports how each run ended. Byte buffers come
 * from zlib or from fixed formulas, so a test gets the same input on each run. A child run forks,
 * applies the caller's set-up, then either calls RunProgramHere in the forked copy or executes the
 * convert-once helper. The report travels back as tagged text lines through a pipe on descriptor
 * 3, while exit status, signal and peak memory come from the kernel. Each started child has to go
 * through WaitForChild, which drains the pipe, closes it and reaps the process.
 */
#include "reliability_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "failures.h"
#include "program.h"

namespace reliability {

namespace fs = std::filesystem;

namespace {

// The reason text comes from errno as it stands, so this fits only straight after a call that sets
// it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Chooses a fixed path and records everything the run shows.
class TScriptedDesktop final : public swfconv::TDesktop {
public:
    // Holds the outcome by reference: the caller's TRunOutcome has to outlive the desktop.
    TScriptedDesktop(std::string path, std::function<void()> beforeChoosing, TRunOutcome& outcome)
        : path_(std::move(path)), beforeChoosing_(std::move(beforeChoosing)), outcome_(outcome) {}

    // The hook runs after the program has asked for a file but before it learns the path, so a
    // test can alter the file at that point. An empty hook is skipped.
    std::optional<std::string> ChooseSwfFile() override {
        if (beforeChoosing_) {
            beforeChoosing_();
        }
        return path_;
    }
    void ShowInfoMessage(const std::string& text) override { outcome_.infoMessages.push_back(text); }
    // A later report replaces an earlier one, whereas info messages accumulate in order.
    void ShowFailureReport(const swfconv::Exception& failure) override {
        outcome_.failureKind = failure.KindName();
        outcome_.failureMessage = failure.Message();
    }

private:
    std::string path_;
    std::function<void()> beforeChoosing_;
    TRunOutcome& outcome_;
};

constexpr int kChildOutcomeFd = 3;

}  // namespace

TScratchFolder::TScratchFolder() {
    // mkdtemp overwrites the trailing X characters in place, so the pattern must be a writable
    // string; afterwards it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "swfconv-reliability.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Fail("mkdtemp");
    }
    path_ = pattern;
}

TScratchFolder::~TScratchFolder() {
    std::error_code ignored;
    // A test may have taken write permission from the folder, which would keep its entries from
    // being deleted. Both calls take an error code so that the destructor does not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

TBytes ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Stream buffer iterators copy raw bytes; formatted extraction would drop whitespace values
    // such as 0x20 and 0x0A.
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const TBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling symlink counts as existing. A status
    // that cannot be read counts as absent.
    return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TemporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : NamesIn(folder)) {
        if (name.starts_with(".swfconv-") && name.ends_with(".tmp")) {
            found.push_back(name);
        }
    }
    return found;
}

// Paths are compared as text with the link targets the kernel reports, so folder and input must be
// absolute and already resolved. If the process's descriptor folder cannot be opened, the loop is
// empty and the result is nothing.
std::optional<std::string> FileBeingWrittenBy(pid_t pid, const fs::path& folder, const std::string& input) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        // A descriptor may close between listing and reading its link; such an entry is skipped.
        const std::string target = fs::read_symlink(entry.path(), unreadable).string();
        // An unnamed file shows as "<folder>/#<inode> (deleted)", a named one under its name.
        if (!unreadable && target != input && target.starts_with(folder.string() + "/")) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

// The length goes lowest byte first: 0x00012345 becomes 45 23 01 00.
TBytes SwfHeader(char letter, std::uint8_t version, std::uint32_t fileLength) {
    return {static_cast<std::uint8_t>(letter), 'W', 'S', version,
            static_cast<std::uint8_t>(fileLength), static_cast<std::uint8_t>(fileLength >> 8),
            static_cast<std::uint8_t>(fileLength >> 16), static_cast<std::uint8_t>(fileLength >> 24)};
}

TBytes ZlibCompress(const TBytes& plain) {
    // compressBound gives the worst-case size, so the buffer suffices even for data that grows.
    // compress2 then replaces length with the size used, to which the buffer is cut.
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    TBytes packed(length);
    if (compress2(packed.data(), &length, plain.data(), static_cast<uLong>(plain.size()), 9) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    packed.resize(length);
    return packed;
}

TBytes InflateWithZlib(const std::uint8_t* input, std::size_t length, std::size_t* consumed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw std::runtime_error("inflateInit failed");
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(length);
    TBytes plain;
    TBytes buffer(std::size_t{1} << 20);
    int code = Z_OK;
    // Ends on Z_STREAM_END or on an error. Truncated input ends it too: once no progress is
    // possible, inflate returns Z_BUF_ERROR.
    while (code == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        code = inflate(&stream, Z_NO_FLUSH);
        // Appended before the code is tested, because the call that returns Z_STREAM_END may also
        // deliver the last bytes.
        plain.insert(plain.end(), buffer.data(), stream.next_out);
    }
    if (consumed != nullptr) {
        *consumed = stream.total_in;
    }
    // Released before the result is checked, so a broken stream does not leak the inflate state.
    inflateEnd(&stream);
    if (code != Z_STREAM_END) {
        throw std::runtime_error("zlib cannot decompress the stream");
    }
    return plain;
}

TBytes ZerosZlibStream(std::size_t mebibytes) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const TBytes zeros(kChunk, 0);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
    TBytes out(deflateBound(&stream, kChunk) + 64);
    // Two flushed chunks: the first carries the 2-byte zlib header, the second is the piece that
    // repeats; checking that a third comes out equal guards the construction.
    TBytes pieces[3];
    for (TBytes& piece : pieces) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(kChunk);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // Each chunk must be consumed by a single call, since its output is taken as one complete
        // piece.
        if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0) {
            throw std::runtime_error("deflate failed");
        }
        piece.assign(out.data(), stream.next_out);
    }
    deflateEnd(&stream);
    // Equal second and third pieces show that the full flush makes a chunk independent of what
    // came before; the first may differ only in size by the header.
    if (pieces[1] != pieces[2] || pieces[0].size() != pieces[1].size() + 2) {
        throw std::runtime_error("flushed zero chunks differ; cannot build the stream by repetition");
    }
    TBytes result;
    result.reserve(2 + mebibytes * pieces[1].size() + 6);
    result.push_back(pieces[0][0]);
    result.push_back(pieces[0][1]);
    // The empty checksum is 1, so zero mebibytes still gives a valid 8-byte stream: header, end
    // block, 00 00 00 01.
    uLong adler = adler32(0, nullptr, 0);
    for (std::size_t i = 0; i < mebibytes; ++i) {
        result.insert(result.end(), pieces[1].begin(), pieces[1].end());
        // Adler-32 covers the uncompressed data, so it advances over the zeros, not over the
        // repeated piece.
        adler = adler32(adler, zeros.data(), static_cast<uInt>(kChunk));
    }
    // A final fixed-Huffman block holding only its end code, then the big-endian Adler-32.
    result.insert(result.end(), {0x03, 0x00});
    for (int shift = 24; shift >= 0; shift -= 8) {
        result.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    return result;
}

TBytes Concatenate(const TBytes& header, const TBytes& body) {
    TBytes all(header);
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

TBytes IncompressibleBytes(std::size_t count, std::uint32_t seed) {
    TBytes bytes(count);
    // The seed changes only the low 32 bits, so the state cannot start at zero, a value xorshift
    // would never leave.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& byte : bytes) {
        // xorshift64*: cheap, deterministic, and noise to deflate.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        byte = static_cast<std::uint8_t>((state * 0x2545F4914F6CDD1Dull) >> 56);
    }
    return bytes;
}

TBytes MovieLikeBytes(std::size_t count) {
    static constexpr char kWords[] = "DefineShape PlaceObject2 ShowFrame DoAction frame_label sprite ";
    TBytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The i / 13 term shifts the phase; without it, steps of 7 through 63 characters would
        // reach only nine of them. Every 251st byte is also XORed with its index: at 251 the
        // position is (1757 + 19) % 63 = 12, so 'P' (0x50) becomes 0xAB.
        bytes[i] = static_cast<std::uint8_t>(kWords[(i * 7 + i / 13) % (sizeof kWords - 1)] ^ (i % 251 == 0 ? i : 0));
    }
    return bytes;
}

std::string TRunOutcome::Describe() const {
    std::ostringstream text;
    if (exited) {
        text << "exit status " << exitStatus;
    } else {
        text << "killed by signal " << signal;
    }
    if (failureKind) {
        text << ", report " << *failureKind << " \"" << failureMessage.value_or("") << "\"";
    }
    for (const std::string& info : infoMessages) {
        text << ", message \"" << info << "\"";
    }
    return text.str();
}

// Exited is set because returning at all means no signal ended the run; signal and maxRssKiB keep
// their defaults.
TRunOutcome RunProgramHere(const std::string& path, const std::function<void()>& beforeChoosing) {
    TRunOutcome outcome;
    TScriptedDesktop desktop(path, beforeChoosing, outcome);
    outcome.exitStatus = swfconv::RunProgram(desktop);
    outcome.exited = true;
    return outcome;
}

void WriteOutcome(int fd, const TRunOutcome& outcome) {
    std::string text = "status\t" + std::to_string(outcome.exitStatus) + "\n";
    if (outcome.failureKind) {
        text += "report\t" + *outcome.failureKind + "\t" + outcome.failureMessage.value_or("") + "\n";
    }
    for (const std::string& info : outcome.infoMessages) {
        text += "info\t" + info + "\n";
    }
    // write may take only part of the text, so the loop resumes at done. A failed write drops the
    // rest, as there is no other channel to report on.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put <= 0) {
            return;
        }
        done += static_cast<std::size_t>(put);
    }
}

// Lines tagged "status" or "setup" are passed over: the exit status comes from the wait, not from
// the text. Only the first two tabs of a report split it, so "report", "Kind", "a", "b" joined by
// tabs gives the kind "Kind" and a message that keeps its tab.
void ParseOutcome(const std::string& text, TRunOutcome& outcome) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        const std::string tag = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (tag == "report") {
            const auto second = rest.find('\t');
            outcome.failureKind = rest.substr(0, second);
            outcome.failureMessage = second == std::string::npos ? std::string() : rest.substr(second + 1);
        } else if (tag == "info") {
            outcome.infoMessages.push_back(rest);
        }
    }
}

// Statuses 120 to 122 mark failures of the harness itself: no report descriptor, no helper
// started, or an exception in the child. The child leaves through _exit, so it does not run the
// test process's exit handlers or flush its copied buffers.
TChild StartProgramInChild(const std::string& path, const TChildSetup& setup) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        ::close(fds[0]);
        // dup2 clears close-on-exec, so a fresh program inherits the report pipe as descriptor 3.
        if (::dup2(fds[1], kChildOutcomeFd) < 0) {
            ::_exit(120);
        }
        // An exception must not leave this block, or the forked copy would carry on as a second
        // test run.
        try {
            if (setup.prepare) {
                setup.prepare();
            }
            if (setup.freshProcess) {
                const std::string fd = std::to_string(kChildOutcomeFd);
                ::execl(RELIABILITY_CONVERT_ONCE, RELIABILITY_CONVERT_ONCE, path.c_str(), fd.c_str(),
                        static_cast<char*>(nullptr));
                ::_exit(121);
            }
            const TRunOutcome outcome = RunProgramHere(path, setup.beforeChoosing);
            WriteOutcome(kChildOutcomeFd, outcome);
            ::_exit(outcome.exitStatus);
        } catch (const std::exception& failure) {
            // A failure outside our kinds (the test's own set-up): a distinct status, never 0 or 1.
            const std::string text = std::string("setup\t") + failure.what() + "\n";
            [[maybe_unused]] const ssize_t ignored = ::write(kChildOutcomeFd, text.data(), text.size());
            ::_exit(122);
        }
    }
    ::close(fds[1]);
    // The parent has closed its write end by now; while it stayed open, WaitForChild would never
    // read the end of the pipe.
    return {pid, fds[0]};
}

// Reads to the end of the pipe before waiting: a child with more to report than the pipe holds
// would block in write and never exit.
TRunOutcome WaitForChild(TChild child) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(child.outcomeFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(child.outcomeFd);
    int status = 0;
    // wait4 returns the usage along with the status, so the peak belongs to this child and not to
    // earlier ones.
    struct rusage usage {};
    while (::wait4(child.pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            Fail("wait4");
        }
    }
    TRunOutcome outcome;
    ParseOutcome(text, outcome);
    outcome.maxRssKiB = usage.ru_maxrss;
    outcome.exited = WIFEXITED(status);
    // A child ended by a signal has no exit status, so it gets -1 and its signal number is
    // recorded instead.
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

TRunOutcome RunProgramInChild(const std::string& path, const TChildSetup& setup) {
    return WaitForChild(StartProgramInChild(path, setup));
}

std::uint64_t CurrentAddressSpace() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            // The field is in units of 1024 bytes. stoull skips the padding and stops before the
            // unit: "VmSize: 12345 kB" gives 12641280.
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    throw std::runtime_error("no VmSize in /proc/self/status");
}

}  // namespace reliability
