// Measures the conversion run against zlib alone and against a Python one-liner, and against itself
// as the desktops run it with its progress shown, on generated inputs, and prints a Markdown table.
// Run without arguments for the usage.
//
// Every measured piece runs in a fresh child process of this small orchestrating process, so that
// the peak resident set wait4 reports is the child's own and page faults land where they would in
// a real run. A second table puts the run beside zlib's call alone, both pinned to the same two
// cores, and gives the memory the run takes above what the process held when the file was chosen.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"
#include "bench_inputs.h"
#include "child_process.h"
#include "conversion_run.h"
#include "failures.h"
#include "files.h"
#include "output_path.h"
#include "scripted_desktop.h"
#include "swf_files.h"
#include "threaded_scripted_desktop.h"
#include "zlib_oracle.h"

namespace swfconv::bench {

namespace {

using test::kMiB;
// Both forms of a SWF file share this eight-byte header: byte 0 is 'F' for a plain body or 'C' for
// a compressed one, and bytes 4 to 7 hold the plain file's length, header included, lowest byte
// first. The codecs below work on what follows it.
constexpr std::size_t kHeaderSize = 8;
constexpr const char* kPeerInterpreter = "/usr/bin/python3";
constexpr const char* kTaskset = "/usr/bin/taskset";
// What a user might script instead of the tool.
constexpr const char* kPeerScript =
    "import sys, zlib\n"
    "with open(sys.argv[1], 'rb') as f:\n"
    "    data = f.read()\n"
    "with open(sys.argv[2], 'wb') as f:\n"
    "    if data[:1] == b'F':\n"
    "        f.write(b'C' + data[1:8])\n"
    "        f.write(zlib.compress(data[8:], 9))\n"
    "    else:\n"
    "        f.write(b'F' + data[1:8])\n"
    "        f.write(zlib.decompress(data[8:]))\n";

using TClock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot bend a measurement.
double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Blocks from std::malloc must go back through std::free; the default deleter of unique_ptr would
// call delete on them.
struct TFreeDeleter {
    void operator()(void* block) const noexcept { std::free(block); }
};
using TBlock = std::unique_ptr<std::uint8_t, TFreeDeleter>;

// A size of zero is raised to one because malloc(0) may return null, which the check below would
// take for exhausted memory.
TBlock AllocateUntouched(std::size_t size) {
    // Left untouched so that its page faults fall inside the timed zlib call, as in a real run.
    TBlock block(static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(size, 1))));
    if (!block) {
        throw std::runtime_error("out of memory");
    }
    return block;
}

// Compares two files in small pieces, so the orchestrator stays small.
bool SameFileContents(const std::string& left, const std::string& right) {
    std::ifstream a(left, std::ios::binary);
    std::ifstream b(right, std::ios::binary);
    // A file that cannot be opened counts as different, so a conversion that left no output fails
    // the comparison instead of passing unseen.
    if (!a || !b) {
        return false;
    }
    std::vector<char> bufferA(kMiB);
    std::vector<char> bufferB(kMiB);
    for (;;) {
        a.read(bufferA.data(), static_cast<std::streamsize>(bufferA.size()));
        b.read(bufferB.data(), static_cast<std::streamsize>(bufferB.size()));
        // The counts are compared before the bytes, so memcmp looks only at what both reads
        // delivered, and files of different length part here at the latest.
        if (a.gcount() != b.gcount() ||
            std::memcmp(bufferA.data(), bufferB.data(), static_cast<std::size_t>(a.gcount())) != 0) {
            return false;
        }
        // Two empty reads mean both files ended together. A file of two and a half buffers reads
        // as full, full, half and then 0, and the 0 is what ends the loop with success.
        if (a.gcount() == 0) {
            return true;
        }
    }
}

// Gives -1 rather than raising when the size cannot be read.
std::int64_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

// ---- child: convert ---------------------------------------------------------------------------

// One "Vm...:" line of /proc/self/status, in bytes.
std::int64_t OwnStatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The colon is part of the match, so a field whose name merely begins with the same
        // letters is passed over.
        if (line.rfind(field + ":", 0) == 0) {
            // The kernel writes these values in kB with padding before them and a unit after;
            // stoll skips the blanks and stops at the unit. "VmRSS:  2048 kB" becomes 2048 * 1024
            // = 2097152.
            return std::stoll(line.substr(field.size() + 1)) * 1024;
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// The resident set now, with the kernel's high-water mark brought down to it, so that VmHWM later
// tells the most this process held from here on.
std::int64_t ResidentFromNowOn() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 to clear_refs is the kernel's request to reset the peak. The flush matters twice:
    // it makes the reset happen before VmRSS is read below, and it lets the check that follows see
    // a refused write.
    clear << "5" << std::flush;
    if (!clear) {
        throw std::runtime_error("cannot reset the peak resident set in /proc/self/clear_refs");
    }
    return OwnStatusBytes("VmRSS");
}

// Converts path, with the message swallowed, and prints the seconds it took and the most memory it
// held above what the process held when the file was chosen, in bytes; with progress, the way the
// desktops run it.
int ConvertCommand(const std::string& path, bool progress) {
    // With progress, the threaded form: the work on a thread of its own, its share read every 100 ms.
    const std::unique_ptr<test::TScriptedDesktop> ui = progress ? std::make_unique<test::TThreadedScriptedDesktop>(path)
                                                                : std::make_unique<test::TScriptedDesktop>(path);
    // Stays 0 until the hook below runs; with 0 here the result would be the process's whole peak
    // instead of its growth.
    std::int64_t residentAtChoice = 0;
    // Set before RunConversion starts, because the baseline has to be taken in the middle of the
    // run, after start-up has claimed its memory and before the conversion claims its own.
    ui->beforeChoosing = [&residentAtChoice] { residentAtChoice = ResidentFromNowOn(); };
    const auto start = TClock::now();
    RunConversion(*ui);
    const double seconds = SecondsSince(start);
    // Read after the clock has stopped, so parsing the status file is not part of the reported
    // seconds.
    const std::int64_t peakAbove = OwnStatusBytes("VmHWM") - residentAtChoice;
    const std::vector<std::string>& messages = ui->messages;
    // The run reports through messages rather than a return value, so success is recognised by
    // exactly one message with this beginning. Anything else gives exit status 1 and no numbers,
    // which RunChecked in the parent turns into an exception.
    if (messages.size() != 1 || messages[0].rfind("Die SWF-Datei \"", 0) != 0) {
        std::fprintf(stderr, "convert: unexpected messages for %s\n", path.c_str());
        return 1;
    }
    // The parent takes these by position: number 0 is the seconds, number 1 the bytes. A change of
    // order or count has to be made in MeasureCase and MeasureGoalCase too.
    std::printf("%.9f %lld\n", seconds, static_cast<long long>(peakAbove));
    return 0;
}

// ---- child: limit -----------------------------------------------------------------------------

// Writes header and body to a new file, timing the writes and the fsync apart.
std::array<double, 2> TimedWrite(const std::string& path, const std::uint8_t* header, const std::uint8_t* body,
                                 std::size_t bodySize) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    // Started after the open, so creating or truncating the file is left out of the write time.
    const auto start = TClock::now();
    bool ok = ::write(fd, header, kHeaderSize) == static_cast<ssize_t>(kHeaderSize);
    // A write may take fewer bytes than offered, so the loop goes on from where the last one
    // stopped. Pieces are capped at 1 GiB because Linux moves slightly less than 2 GiB in one
    // call. A result of 0 or -1 clears ok and ends the loop.
    for (std::size_t done = 0; ok && done < bodySize;) {
        const ssize_t put = ::write(fd, body + done, std::min<std::size_t>(bodySize - done, std::size_t{1} << 30));
        ok = put > 0;
        done += ok ? static_cast<std::size_t>(put) : 0;
    }
    const double writeSeconds = SecondsSince(start);
    const auto syncStart = TClock::now();
    // Skipped after a failed write; the sync time is then meaningless, but the exception below
    // keeps it from being reported.
    ok = ok && ::fsync(fd) == 0;
    const double syncSeconds = SecondsSince(syncStart);
    // close stands on the left of && so that the descriptor is released even when an earlier step
    // failed, and its own error still counts.
    ok = ::close(fd) == 0 && ok;
    ::unlink(path.c_str());
    // Raised only after the file is closed and removed, so a failure leaves no scratch file
    // behind.
    if (!ok) {
        throw std::runtime_error("cannot write " + path);
    }
    return {writeSeconds, syncSeconds};
}

// zlib alone on the body of input, then the output written beside it: prints
// "zlib-seconds write-seconds fsync-seconds".
int LimitCommand(const std::string& direction, const std::string& input, const std::string& scratch) {
    // Reading the input happens outside the three timed spans; the limit is the codec, the write
    // and the fsync, without the cost of loading.
    const std::vector<std::uint8_t> file = test::ReadBytes(input);
    if (file.size() < kHeaderSize) {
        throw std::runtime_error(input + " is shorter than a header");
    }
    const std::uint8_t* body = file.data() + kHeaderSize;
    const std::size_t bodySize = file.size() - kHeaderSize;
    // A copy, because the signature byte changes with the direction while the other seven bytes go
    // to the output as they are.
    std::array<std::uint8_t, kHeaderSize> header{};
    std::copy_n(file.begin(), kHeaderSize, header.begin());
    // zlib uses this both ways: it goes in as the room available and comes back as the length
    // produced, which TimedWrite then needs.
    uLongf outputSize = 0;
    TBlock output;
    double zlibSeconds = 0;
    if (direction == "compress") {
        // compressBound is the worst case for this body size, so even random bytes, which grow
        // slightly under deflate, fit in one call.
        outputSize = compressBound(bodySize);
        output = AllocateUntouched(outputSize);
        const auto start = TClock::now();
        const int code = compress2(output.get(), &outputSize, body, bodySize, Z_BEST_COMPRESSION);
        zlibSeconds = SecondsSince(start);
        if (code != Z_OK) {
            throw std::runtime_error("compress2 failed");
        }
        header[0] = 'C';
    } else {
        // Put together lowest byte first. The top byte is widened to unsigned before its shift,
        // since a value of 128 or more moved 24 places would reach the sign bit of an int. Bytes
        // 08 00 10 00 give 0x00100008 = 1048584.
        const std::uint32_t plainLength =
            header[4] | (header[5] << 8) | (header[6] << 16) | (std::uint32_t{header[7]} << 24);
        // The length field counts the header, the codec's output does not: 1048584 - 8 = 1048576
        // bytes, exactly 1 MiB of body.
        outputSize = plainLength - kHeaderSize;
        output = AllocateUntouched(outputSize);
        const auto start = TClock::now();
        const int code = uncompress(output.get(), &outputSize, body, bodySize);
        zlibSeconds = SecondsSince(start);
        if (code != Z_OK) {
            throw std::runtime_error("uncompress failed");
        }
        header[0] = 'F';
    }
    const auto [writeSeconds, syncSeconds] = TimedWrite(scratch, header.data(), output.get(), outputSize);
    std::printf("%.9f %.9f %.9f\n", zlibSeconds, writeSeconds, syncSeconds);
    return 0;
}

// ---- child: zlib's call alone ------------------------------------------------------------------

// Runs stream over the whole of input into output until the stream ends, in as few calls as the
// 32-bit counts allow; gives the output's length. compress: deflate, else inflate.
std::size_t RunWholeStream(z_stream& stream, bool compress, const std::uint8_t* input, std::size_t inputSize,
                           std::uint8_t* output, std::size_t outputCapacity) {
    // The counts in z_stream are 32 bits wide, so larger buffers have to be handed over in pieces;
    // 1 GiB fits with room to spare.
    constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
    // given and room count what has been handed to the stream so far, not what it has used; the
    // unused part is in avail_in and avail_out.
    std::size_t given = 0;
    std::size_t room = 0;
    for (;;) {
        // Refilled once the last piece is used up, and also on the first pass, as the caller
        // zeroed the stream. An input of 2.5 GiB goes in as 1, 1 and 0.5 GiB.
        if (stream.avail_in == 0 && given < inputSize) {
            stream.next_in = const_cast<Bytef*>(input + given);
            stream.avail_in = static_cast<uInt>(std::min(inputSize - given, kMostPerCall));
            given += stream.avail_in;
        }
        if (stream.avail_out == 0 && room < outputCapacity) {
            stream.next_out = output + room;
            stream.avail_out = static_cast<uInt>(std::min(outputCapacity - room, kMostPerCall));
            room += stream.avail_out;
        }
        // Z_FINISH tells deflate that no more input follows, so it may be passed only once the
        // last piece is handed over. given does not change after that, so later calls keep passing
        // it, as zlib requires until the stream ends.
        const int code =
            compress ? deflate(&stream, given == inputSize ? Z_FINISH : Z_NO_FLUSH) : inflate(&stream, Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            // Everything handed over minus what is left: with 3 GiB of room given and 1 GiB
            // unused, the output is 2 GiB long.
            return room - stream.avail_out;
        }
        // Z_BUF_ERROR is let through because it means no progress was possible with the present
        // buffers, which the next pass may cure by refilling them.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            throw std::runtime_error(std::string("zlib failed: ") + (stream.msg ? stream.msg : "no message"));
        }
        // For inflate there is nothing left to refill here: all input is handed over and consumed,
        // yet the end marker has not come. Without this check a truncated stream could loop
        // forever.
        if (stream.avail_in == 0 && given == inputSize && !compress && code == Z_BUF_ERROR) {
            throw std::runtime_error("the zlib stream ends before its end");
        }
        // The last of the room is full and the stream has not ended, so another pass could not
        // help. Compression with compressBound of room does not get here.
        if (stream.avail_out == 0 && room == outputCapacity) {
            throw std::runtime_error("zlib's output does not fit");
        }
    }
}

// zlib's call alone on the body of input, with the run's parameters (level 9, window 15, memLevel
// 8, the default strategy; inflate with window 15), from memory into memory already touched, so
// that it times the codec and nothing else; prints its seconds. Its output must be the body of
// expected.
int ZlibCallCommand(const std::string& direction, const std::string& input, const std::string& expected) {
    // Any word other than "compress" selects decompression, as in LimitCommand.
    const bool compress = direction == "compress";
    const std::vector<std::uint8_t> file = test::ReadBytes(input);
    if (file.size() < kHeaderSize) {
        throw std::runtime_error(input + " is shorter than a header");
    }
    const std::size_t bodySize = file.size() - kHeaderSize;
    const std::uint32_t plainLength = file[4] | (file[5] << 8) | (file[6] << 16) | (std::uint32_t{file[7]} << 24);
    // The vector fills itself with zeros, which touches its pages before the clock starts;
    // LimitCommand does the opposite on purpose. Compression gets the worst-case room,
    // decompression exactly the body length the header announces.
    std::vector<std::uint8_t> output(compress ? compressBound(bodySize) : plainLength - kHeaderSize);
    z_stream stream{};
    // The timed span includes setting up and tearing down the stream, so zlib's allocation of its
    // own state counts as part of its call.
    const auto start = TClock::now();
    const int init = compress ? deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY)
                              : inflateInit2(&stream, 15);
    if (init != Z_OK) {
        throw std::runtime_error("zlib cannot start");
    }
    const std::size_t length =
        RunWholeStream(stream, compress, file.data() + kHeaderSize, bodySize, output.data(), output.size());
    compress ? deflateEnd(&stream) : inflateEnd(&stream);
    const double seconds = SecondsSince(start);
    // Loaded after the clock has stopped, so neither this read nor the comparison enters the
    // result.
    const std::vector<std::uint8_t> wanted = test::ReadBytes(expected);
    // The lengths are compared first, which keeps std::equal within wanted. The headers are not
    // compared, as this command makes none. When compressing, a match relies on expected having
    // been deflated with equivalent settings, since other settings can give different, equally
    // valid bytes.
    if (wanted.size() != length + kHeaderSize ||
        !std::equal(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(length),
                    wanted.begin() + kHeaderSize)) {
        throw std::runtime_error("zlib's own output differs from the body of " + expected);
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

// ---- child: generate --------------------------------------------------------------------------

int GenerateCommand(const std::string& kindName, std::size_t mebibytes, const std::string& corpusFolder,
                    const std::string& plainPath, const std::string& compressedPath) {
    // Any name but "movie" means random; Generate passes the spelling from BodyKindName, so the
    // two have to agree.
    const TBodyKind kind = kindName == "movie" ? TBodyKind::bkMovie : TBodyKind::bkRandom;
    // Random bodies do not draw on the corpus, so the folder is not even opened for them.
    const std::vector<std::uint8_t> corpus =
        kind == TBodyKind::bkMovie ? LoadMovieCorpus(corpusFolder) : std::vector<std::uint8_t>{};
    const std::vector<std::uint8_t> body = GenerateBody(kind, mebibytes * kMiB, corpus);
    // The length field is 32 bits wide; it wraps exactly as a real writer's would.
    const auto length = static_cast<std::uint32_t>(body.size() + kHeaderSize);
    // Both files carry the same length, that of the plain file, because the field describes the
    // uncompressed form in either case. The decompressing commands size their output from it.
    test::WriteBytes(plainPath, test::SwfHeader('F', 10, length), body);
    test::WriteBytes(compressedPath, test::SwfHeader('C', 10, length), test::ZlibCompress(body));
    return 0;
}

// ---- orchestrator -----------------------------------------------------------------------------

struct TOptions {
    // The folder whose .swf files supply the corpus for movie bodies. Main insists on it even when
    // only random bodies are asked for.
    std::string fixtures;
    // The scratch folder for generated inputs and for all outputs; created when it does not exist.
    std::string work;
    // In MiB of plain body, without the header.
    std::vector<std::size_t> sizes{1, 16, 64, 256};
    std::vector<TBodyKind> kinds{TBodyKind::bkMovie, TBodyKind::bkRandom};
    int repetitions = 0;  // 0: 7 up to 16 MiB, 5 at 64 MiB, 3 above
    // The sizes of the second table; by default those of --sizes where that is given, so that a
    // short pass stays short, else these.
    std::optional<std::vector<std::size_t>> goalSizes;
    // Handed as it is to taskset -c, so its list syntax applies.
    std::string cpus = "0,1";
};

// The goals the run is measured against: its time against zlib's call alone, and its memory above
// what the process held when the file was chosen.
constexpr double kCompressGoal = 1.01;
constexpr double kDecompressGoal = 1.05;
// Signed, like the measured peaks, so that the comparison in PrintGoalTable does not mix signs.
constexpr std::int64_t kMemoryGoal = 64 * static_cast<std::int64_t>(kMiB);

// One line of the second table. MeasureGoalCase fills it by position, so the order of the fields
// matters there.
struct TGoalRow {
    TBodyKind kind;
    std::size_t mebibytes;
    bool compress;
    int repetitions;
    double ours, zlib;
    double oursPerZlib;      // the median of the ratios of back-to-back runs
    std::int64_t peakAbove;  // the most over the repetitions
};

// One line of the first table: one kind, size and direction. Times are in seconds and are medians
// over the repetitions.
struct TRow {
    TBodyKind kind;
    std::size_t mebibytes;
    bool compress;
    int repetitions;
    // ours and progress are timed inside the child around the conversion; oursProcess and peer
    // span the whole child process, start-up included. zlib, write and fsync come from the limit
    // child, and limit is built from them according to direction.
    double ours, oursProcess, zlib, write, fsync, limit, peer, progress;
    // Medians of the ratios of back-to-back runs, which cancel drift in the machine's load.
    double oursPerLimit, oursPerPeer, progressPerOurs;
    // The largest over the repetitions rather than a median, and for the whole process, unlike
    // peakAbove in TGoalRow. Runs with progress do not count towards it.
    std::int64_t peak;
    std::int64_t bodyBytes;
    std::int64_t outputBytes;
};

// Takes a copy because it sorts, and callers still need the original order to pair values by
// repetition. Needs at least one value. {3, 1, 2} gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The kernel's link to the running binary, so children are this same build whatever argv[0] or the
// current folder says.
std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Stops at the first piece that is not a number, so stray text shortens the list and is caught by
// the count in RunChecked.
std::vector<double> ParseNumbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> numbers;
    for (double value = 0; in >> value;) {
        numbers.push_back(value);
    }
    return numbers;
}

// Callers index the report without checking, which is sound because a child with the wrong count
// of numbers, or a nonzero status, raises here.
test::TChildEnd RunChecked(const std::vector<std::string>& arguments, std::size_t numbersExpected) {
    test::TChildEnd result = test::RunProgram(arguments);
    if (result.exitStatus != 0 || ParseNumbers(result.report).size() != numbersExpected) {
        throw std::runtime_error("child failed: " + arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
    }
    return result;
}

int RepetitionsFor(const TOptions& options, std::size_t mebibytes) {
    // An explicit count wins for all sizes. Otherwise 16 MiB gives 7, 64 MiB gives 5 and 65 MiB
    // gives 3. The result is at least 1, which Median depends on.
    return options.repetitions > 0 ? options.repetitions : (mebibytes <= 16 ? 7 : mebibytes <= 64 ? 5 : 3);
}

TRow MeasureCase(const TOptions& options, TBodyKind kind, std::size_t mebibytes, bool compress,
                 const std::string& plainPath, const std::string& compressedPath) {
    const std::string self = SelfPath();
    // The two generated files serve as each other's answer: compressing the plain one must give
    // the compressed one byte for byte, and the other way round.
    const std::string& input = compress ? plainPath : compressedPath;
    const std::string& expected = compress ? compressedPath : plainPath;
    // The child is not told where to write; it picks the name itself. This has to work out to the
    // same path, or the comparison finds no file.
    const std::string oursOutput = BuildOutputPath(input, compress ? "_comp" : "_decomp");
    const std::string peerOutput = options.work + "/peer-output.swf";
    const std::string limitOutput = options.work + "/limit-output.swf";
    const int repetitions = RepetitionsFor(options, mebibytes);

    // Zeroed, so that the running maximum in row.peak starts from 0.
    TRow row{};
    row.kind = kind;
    row.mebibytes = mebibytes;
    row.compress = compress;
    row.repetitions = repetitions;
    row.bodyBytes = FileSize(input) - static_cast<std::int64_t>(kHeaderSize);
    row.outputBytes = FileSize(expected) - static_cast<std::int64_t>(kHeaderSize);
    std::vector<double> ours, oursProcess, zlib, write, fsync, limit, peer, progress;
    auto runOurs = [&] {
        // Removed first so that a run that writes nothing cannot pass on the output of the one
        // before. runProgress shares the path and does the same.
        std::filesystem::remove(oursOutput);
        const test::TChildEnd result = RunChecked({self, "convert", input}, 2);
        ours.push_back(ParseNumbers(result.report)[0]);
        oursProcess.push_back(result.wallSeconds);
        row.peak = std::max(row.peak, static_cast<std::int64_t>(result.maxRssKiB) * 1024);
        if (!SameFileContents(oursOutput, expected)) {
            throw std::runtime_error("our output " + oursOutput + " differs from " + expected);
        }
    };
    auto runProgress = [&] {
        std::filesystem::remove(oursOutput);
        const test::TChildEnd result = RunChecked({self, "convert", "--progress", input}, 2);
        progress.push_back(ParseNumbers(result.report)[0]);
        if (!SameFileContents(oursOutput, expected)) {
            throw std::runtime_error("our output " + oursOutput + " with progress differs from " + expected);
        }
    };
    auto runLimit = [&] {
        const test::TChildEnd result =
            RunChecked({self, "limit", compress ? "compress" : "decompress", input, limitOutput}, 3);
        const std::vector<double> numbers = ParseNumbers(result.report);
        // In the order LimitCommand prints them: zlib, write, fsync.
        zlib.push_back(numbers[0]);
        write.push_back(numbers[1]);
        fsync.push_back(numbers[2]);
        // Deflate at level 9 is the limit of compression, its write is shown apart; decompression
        // is limited by inflate and the plain output's write, fsynced as our run's output is.
        limit.push_back(compress ? numbers[0] : numbers[0] + numbers[1] + numbers[2]);
    };
    auto runPeer = [&] {
        std::filesystem::remove(peerOutput);
        // The script prints no numbers, so its time is the parent's measurement of the whole
        // process.
        const test::TChildEnd result = test::RunProgram({kPeerInterpreter, "-c", kPeerScript, input, peerOutput});
        if (result.exitStatus != 0 || !SameFileContents(peerOutput, expected)) {
            throw std::runtime_error("the peer's output differs from " + expected);
        }
        peer.push_back(result.wallSeconds);
    };
    // The steps share the vectors above by reference and two of them share an output file, so they
    // must run one after another.
    const std::array<std::function<void()>, 4> steps{runOurs, runProgress, runLimit, runPeer};
    for (int repetition = 0; repetition < repetitions; ++repetition) {
        // Alternated, and rotated from one repetition to the next, so that drift hits all alike.
        for (std::size_t step = 0; step < steps.size(); ++step) {
            // Repetition 0 runs ours, progress, limit, peer; repetition 1 runs progress, limit,
            // peer, ours. Each step still runs once per repetition, so index i means the same
            // repetition in every vector.
            steps[(step + static_cast<std::size_t>(repetition)) % steps.size()]();
        }
    }
    // The limit child deletes its own output, so just these two are left to clear.
    std::filesystem::remove(oursOutput);
    std::filesystem::remove(peerOutput);
    row.ours = Median(ours);
    row.oursProcess = Median(oursProcess);
    row.zlib = Median(zlib);
    row.write = Median(write);
    row.fsync = Median(fsync);
    row.limit = Median(limit);
    row.peer = Median(peer);
    row.progress = Median(progress);
    std::vector<double> perLimit, perPeer, progressPerOurs;
    // Ratios are formed within a repetition before the median is taken. If load doubles both times
    // of one repetition, 1.1 / 1.0 becomes 2.2 / 2.0 and the ratio is unchanged.
    for (std::size_t i = 0; i < ours.size(); ++i) {
        perLimit.push_back(ours[i] / limit[i]);
        // Whole processes on both sides: the peer's time includes starting its interpreter.
        perPeer.push_back(oursProcess[i] / peer[i]);
        progressPerOurs.push_back(progress[i] / ours[i]);
    }
    row.oursPerLimit = Median(perLimit);
    row.oursPerPeer = Median(perPeer);
    row.progressPerOurs = Median(progressPerOurs);
    return row;
}

// The run and zlib's call alone, each pinned to the same cores, back to back in an order that
// alternates from one repetition to the next.
TGoalRow MeasureGoalCase(const TOptions& options, TBodyKind kind, std::size_t mebibytes, bool compress,
                         const std::string& plainPath, const std::string& compressedPath) {
    const std::string self = SelfPath();
    const std::string& input = compress ? plainPath : compressedPath;
    const std::string& expected = compress ? compressedPath : plainPath;
    const std::string oursOutput = BuildOutputPath(input, compress ? "_comp" : "_decomp");
    // taskset sets the allowed cores and then becomes the given program, whose threads inherit
    // them. Both sides use this same prefix, so neither gets more cores than the other.
    const std::vector<std::string> pinned{kTaskset, "-c", options.cpus, self};
    // The zeros are ours, zlib, oursPerZlib and peakAbove; the last is raised by the runs, the
    // others are set at the end.
    TGoalRow row{kind, mebibytes, compress, RepetitionsFor(options, mebibytes), 0, 0, 0, 0};
    std::vector<double> ours, zlib, perZlib;
    auto runOurs = [&] {
        std::filesystem::remove(oursOutput);
        std::vector<std::string> arguments = pinned;
        arguments.insert(arguments.end(), {"convert", input});
        const std::vector<double> numbers = ParseNumbers(RunChecked(arguments, 2).report);
        ours.push_back(numbers[0]);
        // Measured by the child against its own baseline, so neither the size of this process nor
        // taskset enters it.
        row.peakAbove = std::max(row.peakAbove, static_cast<std::int64_t>(numbers[1]));
        if (!SameFileContents(oursOutput, expected)) {
            throw std::runtime_error("our output " + oursOutput + " differs from " + expected);
        }
    };
    // There is no comparison here because the child checks its output against expected itself and
    // fails when they differ, which RunChecked reports.
    auto runZlib = [&] {
        std::vector<std::string> arguments = pinned;
        arguments.insert(arguments.end(), {"zlib", compress ? "compress" : "decompress", input, expected});
        zlib.push_back(ParseNumbers(RunChecked(arguments, 1).report)[0]);
    };
    for (int repetition = 0; repetition < row.repetitions; ++repetition) {
        // The comma fixes the order within a pair: ours first on even repetitions, zlib first on
        // odd ones, so neither side regularly profits from going second.
        repetition % 2 == 0 ? (runOurs(), runZlib()) : (runZlib(), runOurs());
        // Both calls have just appended one value, so the two last elements belong together.
        perZlib.push_back(ours.back() / zlib.back());
    }
    std::filesystem::remove(oursOutput);
    row.ours = Median(ours);
    row.zlib = Median(zlib);
    row.oursPerZlib = Median(perZlib);
    return row;
}

double ToMiB(std::int64_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(kMiB);
}

// Tables go to standard output while progress notes go to standard error, so redirecting the
// former gives clean Markdown.
void PrintTable(const std::vector<TRow>& rows) {
    std::printf(
        "| body | direction | reps | ours s | zlib s | write s | fsync s | limit s | peer s | ours/limit | ours/peer | "
        "progress s | progress/ours | peak MiB | body+output MiB | peak/(body+output) |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|\n");
    for (const TRow& row : rows) {
        const double sum = ToMiB(row.bodyBytes + row.outputBytes);
        // BodyKindName returns a string_view, which need not end in a zero byte as %s requires;
        // the temporary string supplies one and lives until printf returns.
        std::printf(
            "| %s %zu MiB | %s | %d | %.4f | %.4f | %.4f | %.4f | %.4f | %.4f | %.3f | %.3f | %.4f | %.3f | %.1f | "
            "%.1f | "
            "%.3f |\n",
            std::string(BodyKindName(row.kind)).c_str(), row.mebibytes, row.compress ? "compress" : "decompress",
            row.repetitions, row.ours, row.zlib, row.write, row.fsync, row.limit, row.peer, row.oursPerLimit,
            row.oursPerPeer, row.progress, row.progressPerOurs, ToMiB(row.peak), sum, ToMiB(row.peak) / sum);
    }
}

// Judges the first table from 64 MiB upwards and lists the misses. With smaller sizes alone it
// prints nothing, rather than claiming that targets were met.
void PrintTargets(const std::vector<TRow>& rows) {
    std::vector<std::string> missed;
    bool anyLarge = false;
    char line[256];
    for (const TRow& row : rows) {
        if (row.mebibytes < 64) {
            continue;
        }
        anyLarge = true;
        const std::string name = std::string(BodyKindName(row.kind)) + " " + std::to_string(row.mebibytes) + " MiB " +
                                 (row.compress ? "compress" : "decompress");
        // The compression limit is zlib alone, while the decompression limit also holds the write
        // and fsync. A ratio exactly on the target passes.
        const double limitTarget = row.compress ? 1.05 : 1.15;
        if (row.oursPerLimit > limitTarget) {
            std::snprintf(line, sizeof line, "%s: ours/limit %.3f > %.2f", name.c_str(), row.oursPerLimit, limitTarget);
            missed.emplace_back(line);
        }
        if (row.oursPerPeer > 1.0) {
            std::snprintf(line, sizeof line, "%s: ours/peer %.3f > 1.00", name.c_str(), row.oursPerPeer);
            missed.emplace_back(line);
        }
        // Room for the whole input and output bodies in memory plus 16 MiB. A 64 MiB body
        // compressed to 32 MiB may peak at 64 + 32 + 16 = 112 MiB.
        const std::int64_t allowed = row.bodyBytes + row.outputBytes + static_cast<std::int64_t>(16 * kMiB);
        if (row.peak > allowed) {
            std::snprintf(line, sizeof line, "%s: peak %.1f MiB > body + output + 16 MiB = %.1f MiB", name.c_str(),
                          ToMiB(row.peak), ToMiB(allowed));
            missed.emplace_back(line);
        }
    }
    if (!anyLarge) {
        return;
    }
    std::printf("\nTargets at 64 MiB and above: %s\n", missed.empty() ? "all met." : "missed:");
    for (const std::string& text : missed) {
        std::printf("- %s\n", text.c_str());
    }
}

void PrintGoalTable(const TOptions& options, const std::vector<TGoalRow>& rows) {
    std::printf("\nAgainst the goals, each process pinned to CPUs %s (taskset -c %s):\n\n", options.cpus.c_str(),
                options.cpus.c_str());
    std::printf("| body | direction | reps | ours s | zlib call s | ours/zlib | goal | above start-up MiB | goal |\n");
    std::printf("|---|---|--:|--:|--:|--:|--:|--:|--:|\n");
    std::vector<std::string> missed;
    char line[256];
    for (const TGoalRow& row : rows) {
        const std::string name = std::string(BodyKindName(row.kind)) + " " + std::to_string(row.mebibytes) + " MiB " +
                                 (row.compress ? "compress" : "decompress");
        // Chosen per direction: a 10 s zlib call allows 10.1 s for compression and 10.5 s for
        // decompression.
        const double goal = row.compress ? kCompressGoal : kDecompressGoal;
        std::printf("| %s %zu MiB | %s | %d | %.4f | %.4f | %.3f | %.2f | %.1f | %.0f |\n",
                    std::string(BodyKindName(row.kind)).c_str(), row.mebibytes,
                    row.compress ? "compress" : "decompress", row.repetitions, row.ours, row.zlib, row.oursPerZlib,
                    goal, ToMiB(row.peakAbove), ToMiB(kMemoryGoal));
        // Below 64 MiB the run's fixed work (opening, the temporary, the fsyncs, the rename) weighs
        // more than the codec; memory is judged at every size.
        if (row.mebibytes >= 64 && row.oursPerZlib > goal) {
            std::snprintf(line, sizeof line, "%s: ours/zlib %.3f > %.2f", name.c_str(), row.oursPerZlib, goal);
            missed.emplace_back(line);
        }
        // Compared in bytes, before rounding, so a value just over the goal is a miss even though
        // the table may show it as 64.0.
        if (row.peakAbove > kMemoryGoal) {
            std::snprintf(line, sizeof line, "%s: %.1f MiB above start-up > %.0f MiB", name.c_str(),
                          ToMiB(row.peakAbove), ToMiB(kMemoryGoal));
            missed.emplace_back(line);
        }
    }
    std::printf("\nGoals (time at 64 MiB and above, memory at every size): %s\n",
                missed.empty() ? "all met." : "missed:");
    for (const std::string& text : missed) {
        std::printf("- %s\n", text.c_str());
    }
}

// "1,16,64" gives {1, 16, 64}, and empty text gives an empty list, which is how a table is left
// out. A piece that does not start with a number makes stoul raise, and main reports it.
std::vector<std::size_t> ParseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, ',');) {
        sizes.push_back(static_cast<std::size_t>(std::stoul(piece)));
    }
    return sizes;
}

bool Holds(const std::vector<std::size_t>& sizes, std::size_t mebibytes) {
    return std::find(sizes.begin(), sizes.end(), mebibytes) != sizes.end();
}

// Generates the plain and compressed movie of one kind and size in a child.
void Generate(const TOptions& options, TBodyKind kind, std::size_t mebibytes, const std::string& plainPath,
              const std::string& compressedPath) {
    std::fprintf(stderr, "%s %zu MiB: generating\n", std::string(BodyKindName(kind)).c_str(), mebibytes);
    // A child does this because the body and corpus are large: held here, they would swell the
    // process that spawns the measured children and with it their reported peaks.
    const test::TChildEnd generated =
        test::RunProgram({SelfPath(), "generate", std::string(BodyKindName(kind)), std::to_string(mebibytes),
                          options.fixtures, plainPath, compressedPath});
    if (generated.exitStatus != 0) {
        throw std::runtime_error("generating " + plainPath + " failed");
    }
}

int OrchestrateCommand(const TOptions& options) {
    std::filesystem::create_directories(options.work);
    const std::vector<std::size_t> goalSizes = options.goalSizes.value_or(options.sizes);
    // The union of both lists, so a size in both is generated once and serves both tables. Sizes
    // 1,16,64 with goals 64,512 give 1,16,64,512.
    std::vector<std::size_t> allSizes = options.sizes;
    for (const std::size_t mebibytes : goalSizes) {
        if (!Holds(allSizes, mebibytes)) {
            allSizes.push_back(mebibytes);
        }
    }
    std::vector<TRow> rows;
    std::vector<TGoalRow> goalRows;
    for (const TBodyKind kind : options.kinds) {
        for (const std::size_t mebibytes : allSizes) {
            const std::string stem =
                options.work + "/" + std::string(BodyKindName(kind)) + "-" + std::to_string(mebibytes) + "MiB";
            const std::string plainPath = stem + ".swf";
            const std::string compressedPath = stem + "-cws.swf";
            Generate(options, kind, mebibytes, plainPath, compressedPath);
            for (const bool compress : {true, false}) {
                const char* direction = compress ? "compress" : "decompress";
                const std::string name = std::string(BodyKindName(kind)) + " " + std::to_string(mebibytes) + " MiB";
                if (Holds(options.sizes, mebibytes)) {
                    std::fprintf(stderr, "%s: %s\n", name.c_str(), direction);
                    rows.push_back(MeasureCase(options, kind, mebibytes, compress, plainPath, compressedPath));
                }
                if (Holds(goalSizes, mebibytes)) {
                    std::fprintf(stderr, "%s: %s, pinned, against zlib's call\n", name.c_str(), direction);
                    goalRows.push_back(MeasureGoalCase(options, kind, mebibytes, compress, plainPath, compressedPath));
                }
            }
            // Inputs go before the next size is generated, so the scratch folder holds one pair at
            // a time. An exception leaves them there.
            std::filesystem::remove(plainPath);
            std::filesystem::remove(compressedPath);
        }
    }
    // Nothing is printed until all cases are measured; a failed child or a differing output raises
    // first, and then no table appears.
    if (!rows.empty()) {
        PrintTable(rows);
        PrintTargets(rows);
    }
    if (!goalRows.empty()) {
        PrintGoalTable(options, goalRows);
    }
    return 0;
}

// Returns 2, so that a wrong call can be told from a failed run, for which main returns 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: swfconv_bench --fixtures SWF_FOLDER --work SCRATCH_FOLDER [--sizes 1,16,64,256]\n"
                 "                     [--goal-sizes 64,512,1024] [--cpus 0,1] [--kinds movie,random]\n"
                 "                     [--repetitions N]\n"
                 "Generates inputs in SCRATCH_FOLDER and prints two Markdown tables of medians: the run\n"
                 "against zlib, its peer and itself at --sizes; and, at --goal-sizes (by default those of\n"
                 "--sizes where that is given, else 64,512,1024), the run and zlib's call alone pinned to\n"
                 "--cpus, and the run's memory above the process's when the file was chosen. An empty list\n"
                 "leaves its table out.\n"
                 "The pieces it runs, each alone (for a profiler):\n"
                 "  swfconv_bench generate movie|random MIB SWF_FOLDER PLAIN_OUT COMPRESSED_OUT\n"
                 "  swfconv_bench convert [--progress] SWF_FILE   (prints seconds, bytes above start-up)\n"
                 "  swfconv_bench limit compress|decompress SWF_FILE SCRATCH_FILE\n"
                 "  swfconv_bench zlib compress|decompress SWF_FILE EXPECTED_SWF_FILE\n");
    return 2;
}

int Main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Child commands are recognised by their word and exact argument count. With a wrong count
    // they fall through to the option loop, where they end in the usage text.
    if (args.size() == 2 && args[0] == "convert") {
        return ConvertCommand(args[1], false);
    }
    if (args.size() == 3 && args[0] == "convert" && args[1] == "--progress") {
        return ConvertCommand(args[2], true);
    }
    if (args.size() == 4 && args[0] == "limit") {
        return LimitCommand(args[1], args[2], args[3]);
    }
    if (args.size() == 4 && args[0] == "zlib") {
        return ZlibCallCommand(args[1], args[2], args[3]);
    }
    if (args.size() == 6 && args[0] == "generate") {
        return GenerateCommand(args[1], std::stoul(args[2]), args[3], args[4], args[5]);
    }
    TOptions options;
    // Options come as name and value pairs. A last name without a value is not looked at here; the
    // odd count is caught after the loop.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--fixtures") {
            options.fixtures = args[i + 1];
        } else if (args[i] == "--work") {
            options.work = args[i + 1];
        } else if (args[i] == "--sizes") {
            options.sizes = ParseSizes(args[i + 1]);
            // Fills the goal sizes only when they are still unset, while --goal-sizes overwrites
            // them, so the two options give the same result in either order.
            options.goalSizes = options.goalSizes.value_or(options.sizes);
        } else if (args[i] == "--goal-sizes") {
            options.goalSizes = ParseSizes(args[i + 1]);
        } else if (args[i] == "--cpus") {
            options.cpus = args[i + 1];
        } else if (args[i] == "--repetitions") {
            options.repetitions = std::stoi(args[i + 1]);
        } else if (args[i] == "--kinds") {
            // The defaults are dropped first, then each name is looked for anywhere in the value.
            // The order is movie before random however they are written, and a value with neither
            // leaves the list empty, which leads to the usage text.
            options.kinds.clear();
            if (args[i + 1].find("movie") != std::string::npos) {
                options.kinds.push_back(TBodyKind::bkMovie);
            }
            if (args[i + 1].find("random") != std::string::npos) {
                options.kinds.push_back(TBodyKind::bkRandom);
            }
        } else {
            return Usage();
        }
    }
    // Reached when neither --sizes nor --goal-sizes was given; from here on the optional holds a
    // list, which the check below dereferences.
    if (!options.goalSizes) {
        options.goalSizes = std::vector<std::size_t>{64, 512, 1024};
    }
    if (args.size() % 2 != 0 || options.fixtures.empty() || options.work.empty() ||
        (options.sizes.empty() && options.goalSizes->empty()) || options.kinds.empty()) {
        return Usage();
    }
    return OrchestrateCommand(options);
}

}  // namespace

}  // namespace swfconv::bench

// Children run through here as well: an exception becomes a line on standard error and exit status
// 1, and that status is how the parent learns of the failure.
int main(int argc, char** argv) {
    try {
        return swfconv::bench::Main(argc, argv);
    } catch (const swfconv::Exception& failure) {
        std::fprintf(stderr, "%s: %s\n", failure.KindName(), failure.Message().c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "error: %s\n", failure.what());
    }
    return 1;
}
