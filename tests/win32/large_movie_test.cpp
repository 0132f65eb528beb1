// SwfConv.exe under Wine on a movie larger than a 32-bit process can hold: a plain movie whose body
// is 2.5 GiB, zeros but for a few marked bytes (a sparse file, so it costs no disk), compressed by
// the real program, its dialogs answered from outside. The output must be zlib's own deflate of the
// same body to the byte; both sides are made and read in pieces, so the test stays small too.
#include <gtest/gtest.h>

#include "swfconv_driver.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files.h"
#include "message_window.h"
#include "temp_folder.h"

namespace swfconv::test {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kBodySize = 5 * kGiB / 2;
constexpr std::size_t kPiece = 4u << 20;
// Long enough for deflate at level 9 over 2.5 GiB of zeros under Wine on a loaded machine.
constexpr DWORD kConversionMs = 8 * 60 * 1000;

struct TMarker {
    std::uint64_t offset;
    std::uint8_t value;
};

// Where a position that went through 32 bits, signed or not, or a piece lost or repeated at the
// ends, would show.
const TMarker kMarkers[] = {
    {0, 'S'},
    {kGiB - 1, 0x7F},
    {2 * kGiB - 1, 0x80},
    {2 * kGiB, 0x81},
    {2 * kGiB + kPiece + 3, 0xFF},
    {kBodySize - 1, 'E'},
};

// The body's bytes from offset on, as many as piece holds.
void FillBody(std::uint64_t offset, std::vector<std::uint8_t>& piece) {
    std::fill(piece.begin(), piece.end(), std::uint8_t{0});
    for (const TMarker& marker : kMarkers) {
        if (marker.offset >= offset && marker.offset - offset < piece.size()) {
            piece[marker.offset - offset] = marker.value;
        }
    }
}

std::vector<std::uint8_t> Header(char letter) {
    const auto length = static_cast<std::uint32_t>(kBodySize + 8);
    return {static_cast<std::uint8_t>(letter),
            'W',
            'S',
            10,
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 24)};
}

// The plain movie at path: its header, the markers, and the rest a hole the file system fills with
// zeros.
void WriteSparseMovie(const std::filesystem::path& path) {
    std::ofstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> header = Header('F');
    file.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const TMarker& marker : kMarkers) {
        file.seekp(static_cast<std::streamoff>(8 + marker.offset));
        file.put(static_cast<char>(marker.value));
    }
    file.close();
    ASSERT_TRUE(file) << "cannot write " << path.string();
    ASSERT_EQ(std::filesystem::file_size(path), 8 + kBodySize);
}

// Compares the next bytes of output with produced; describes the first difference, empty where none.
std::string CompareNext(std::ifstream& output, const std::uint8_t* produced, std::size_t size, std::uint64_t& at) {
    std::vector<char> read(size);
    output.read(read.data(), static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(output.gcount());
    const auto mismatch = std::mismatch(produced, produced + got, reinterpret_cast<const std::uint8_t*>(read.data()));
    if (mismatch.first != produced + got || got != size) {
        return "the output differs from zlib's deflate at byte " +
               std::to_string(at + static_cast<std::uint64_t>(mismatch.first - produced)) +
               (got != size ? " (it ends there)" : "");
    }
    at += size;
    return {};
}

// The difference between the body of the output and zlib's deflate of the body at the run's
// parameters (level 9, window 15, memLevel 8, the default strategy); empty where none.
std::string DifferenceFromDeflate(std::ifstream& output) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return "zlib cannot start";
    }
    std::vector<std::uint8_t> body(kPiece);
    std::vector<std::uint8_t> packed(kPiece);
    std::uint64_t given = 0;
    std::uint64_t at = 0;
    std::string difference;
    int code = Z_OK;
    while (difference.empty() && code != Z_STREAM_END) {
        if (stream.avail_in == 0 && given < kBodySize) {
            body.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, kBodySize - given)));
            FillBody(given, body);
            stream.next_in = body.data();
            stream.avail_in = static_cast<uInt>(body.size());
            given += body.size();
        }
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        code = deflate(&stream, given == kBodySize ? Z_FINISH : Z_NO_FLUSH);
        difference = CompareNext(output, packed.data(), packed.size() - stream.avail_out, at);
    }
    deflateEnd(&stream);
    if (difference.empty() && output.peek() != std::char_traits<char>::eof()) {
        difference = "the output goes on after the " + std::to_string(at) + " bytes of zlib's deflate";
    }
    return difference;
}

TEST(SwfConvLargeMovieTest, CompressesABodyOfTwoAndAHalfGiBToZlibsOwnBytes) {
    TTempFolder folder;
    ASSERT_NO_FATAL_FAILURE(WriteSparseMovie(folder / "large.swf"));
    TSwfConvProcess program(gSwfConvPath);
    HWND open = program.WaitForDialog();
    ASSERT_NE(open, nullptr) << "no open dialog";
    ChooseInOpenDialog(open, (folder / "large.swf").wstring());
    ASSERT_TRUE(program.WaitUntilGone(open)) << "the open dialog stayed";
    HWND answer = WaitForOutcome(program, open, kConversionMs);
    ASSERT_NE(answer, nullptr) << "neither message nor report";
    HWND message = ::GetDlgItem(answer, kMessageTextId);
    ASSERT_NE(message, nullptr) << "a report instead of the message: "
                                << ToUtf8(WindowText(::GetDlgItem(answer, kMessageBoxText)));
    EXPECT_EQ(ToUtf8(WindowText(message)), "Die SWF-Datei \"large.swf\" wurde komprimiert zu \"large_comp.swf\".");
    PressButton(answer, IDOK);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));

    std::ifstream output(folder / "large_comp.swf", std::ios::binary);
    ASSERT_TRUE(output) << "no large_comp.swf";
    std::vector<char> header(8);
    output.read(header.data(), 8);
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), Header('C'));
    EXPECT_EQ(DifferenceFromDeflate(output), "");
}

}  // namespace
}  // namespace swfconv::test
