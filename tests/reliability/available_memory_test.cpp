// The memory the system says it can still back (available_memory_shim.c stands in for
// /proc/meminfo in a fresh process of the program): the movie streams through a few blocks, so it
// converts with far less available than it is large; where not even the blocks can be had, the
// run ends in its report of too little memory before the kernel's out-of-memory killer or the swap
// would have to step in, and loses nothing; and it converts where the system says nothing usable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bytes.h"
#include "child_run.h"
#include "failures.h"
#include "named_row.h"
#include "scene.h"
#include "swf_files.h"
#include "zlib_oracle.h"

namespace swfconv::test {
namespace {

using test::PrintTo;

enum class TMovie {
    // A plain body of 64 MiB of zeros, whose compressed form is 64 KiB.
    PlainOf64MiB,
    // 64 MiB that do not compress.
    PlainOf64MiBIncompressible,
    // 256 KiB that inflate to 256 MiB, its length field true.
    CompressedOf256MiB,
    // The same with a length field of 8.
    CompressedOf256MiBWithoutAGuess,
    // 16 KiB that inflate to 16 MiB, followed by 1 MiB that is not part of the stream, and a length
    // field of 4 GiB.
    CompressedOf16MiBGuessing1GiB,
};

Bytes MovieBytes(TMovie movie) {
    switch (movie) {
        case TMovie::PlainOf64MiB:
            return Concat(SwfHeader('F', 10, 8 + 64 * kMiB), Bytes(64 * kMiB, 0));
        case TMovie::PlainOf64MiBIncompressible:
            return PlainSwf(IncompressibleBytes(64 * kMiB));
        case TMovie::CompressedOf256MiB:
            return Concat(SwfHeader('C', 10, 8 + 256 * kMiB), ZerosZlibStream(256));
        case TMovie::CompressedOf256MiBWithoutAGuess:
            return Concat(SwfHeader('C', 10, 8), ZerosZlibStream(256));
        case TMovie::CompressedOf16MiBGuessing1GiB:
            return Concat(Concat(SwfHeader('C', 10, 0xFFFFFFFFu), ZerosZlibStream(16)), IncompressibleBytes(kMiB));
    }
    return {};
}

struct TAvailableMemoryRow {
    const char* name;
    TMovie movie;
    long long availableMiB;
    long long freeSwapMiB = 0;
    const char* meminfoForm = nullptr;  // nullptr: the whole file
    const char* kind = nullptr;         // nullptr: converts
    const char* message = nullptr;
};

class AvailableMemory : public testing::TestWithParam<TAvailableMemoryRow> {};

TEST_P(AvailableMemory, BoundsEveryBufferTheRunGrows) {
    const TAvailableMemoryRow& row = GetParam();
    const Bytes bytes = MovieBytes(row.movie);
    const TScene scene(bytes, bytes[0] == 'C');
    TChildSetup setup;
    setup.freshProcess = true;
    setup.prepare = [&row] {
        ::setenv("LD_PRELOAD", RELIABILITY_AVAILABLE_MEMORY_SHIM, 1);
        ::setenv("SWFCONV_MEMINFO_BUDGET_KIB", std::to_string(row.availableMiB * 1024).c_str(), 1);
        ::setenv("SWFCONV_MEMINFO_SWAP_KIB", std::to_string(row.freeSwapMiB * 1024).c_str(), 1);
        if (row.meminfoForm != nullptr) {
            ::setenv("SWFCONV_MEMINFO_FORM", row.meminfoForm, 1);
        }
        // Under AddressSanitizer its runtime wants to be the first library; the shim must. Its
        // quarantine would keep freed blocks resident, which the C library's allocator gives back.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0:quarantine_size_mb=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    };
    const TRunOutcome outcome = RunProgramInChild(scene.input, setup);
    if (row.kind == nullptr) {
        ExpectConverted(scene, outcome);
    } else {
        ExpectFailureReport(outcome, row.kind, row.message);
        ExpectNothingLost(scene);
    }
}

const TAvailableMemoryRow kAvailableMemoryRows[] = {
    // The body passes through in blocks of a few MiB: far less than the body, or its output, needs
    // to be available.
    {.name = "BodyOf64MiBWith32MiBAvailableConverts", .movie = TMovie::PlainOf64MiB, .availableMiB = 32},
    {.name = "CompressorOutputWith96MiBAvailableConverts",
     .movie = TMovie::PlainOf64MiBIncompressible,
     .availableMiB = 96},
    {.name = "CompressingWith256MiBAvailableConverts",
     .movie = TMovie::PlainOf64MiBIncompressible,
     .availableMiB = 256},
    {.name = "CompressingWhatFitsThoughItsBoundDoesNotConverts", .movie = TMovie::PlainOf64MiB, .availableMiB = 96},
    {.name = "CompressingWith32MiBAndFreeSwapConverts",
     .movie = TMovie::PlainOf64MiB,
     .availableMiB = 32,
     .freeSwapMiB = 512},
    {.name = "DecompressorOutputOf256MiBWith64MiBAvailableConverts",
     .movie = TMovie::CompressedOf256MiB,
     .availableMiB = 64},
    {.name = "DecompressingWith512MiBAvailableConverts", .movie = TMovie::CompressedOf256MiB, .availableMiB = 512},
    {.name = "DecompressingWithRoomForTheBodyButNotForAWholeStepConverts",
     .movie = TMovie::CompressedOf256MiBWithoutAGuess,
     .availableMiB = 320},
    {.name = "AGuessPastTheAvailableMemoryFallsBackAndConverts",
     .movie = TMovie::CompressedOf16MiBGuessing1GiB,
     .availableMiB = 128},
    // Not even the blocks can be had: the run says so before the system would have to step in.
    {.name = "CompressingWith1MiBAvailable",
     .movie = TMovie::PlainOf64MiB,
     .availableMiB = 1,
     .kind = "EOutOfMemory",
     .message = swfconv::kOutOfMemoryMessage},
    {.name = "DecompressingWith1MiBAvailable",
     .movie = TMovie::CompressedOf256MiB,
     .availableMiB = 1,
     .kind = "EOutOfMemory",
     .message = swfconv::kOutOfMemoryMessage},
    // Where the system does not say what it can back, no bound is set rather than a false one.
    {.name = "WithoutMemAvailableConverts",
     .movie = TMovie::PlainOf64MiB,
     .availableMiB = 1,
     .meminfoForm = "without-available"},
    {.name = "WithAnUnreadableMeminfoConverts",
     .movie = TMovie::PlainOf64MiB,
     .availableMiB = 1,
     .meminfoForm = "unreadable"},
};

INSTANTIATE_TEST_SUITE_P(Rows, AvailableMemory, ::testing::ValuesIn(kAvailableMemoryRows),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace swfconv::test
