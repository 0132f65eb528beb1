#include "bench_inputs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "files.h"
#include "zlib_oracle.h"

namespace swfconv::bench {

namespace {

constexpr std::size_t kHeaderSize = 8;

// The plain body of one SWF file, or nothing when it is not one.
std::vector<std::uint8_t> PlainBodyOf(const std::vector<std::uint8_t>& file) {
    if (file.size() < kHeaderSize || file[1] != 'W' || file[2] != 'S') {
        return {};
    }
    if (file[0] == 'F') {
        return {file.begin() + kHeaderSize, file.end()};
    }
    if (file[0] != 'C') {
        return {};
    }
    return test::InflateWithZlib(file.data() + kHeaderSize, file.size() - kHeaderSize).value_or(test::Bytes{});
}

}  // namespace

std::string_view BodyKindName(TBodyKind kind) {
    return kind == TBodyKind::bkMovie ? "movie" : "random";
}

std::vector<std::uint8_t> LoadMovieCorpus(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".swf") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> corpus;
    for (const auto& path : files) {
        const std::vector<std::uint8_t> body = PlainBodyOf(test::ReadBytes(path));
        corpus.insert(corpus.end(), body.begin(), body.end());
    }
    if (corpus.size() < 4096) {
        throw std::runtime_error("no SWF bodies to build movie-like inputs from in " + folder);
    }
    return corpus;
}

std::vector<std::uint8_t> GenerateBody(TBodyKind kind, std::size_t size, const std::vector<std::uint8_t>& corpus) {
    TSplitMix64 random(0x5357'4643'0000'0000ull ^ (static_cast<std::uint64_t>(kind) << 40) ^ size);
    std::vector<std::uint8_t> body;
    body.reserve(size);
    if (kind == TBodyKind::bkRandom) {
        while (body.size() < size) {
            const std::uint64_t word = random.Next();
            for (int i = 0; i < 8 && body.size() < size; ++i) {
                body.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
            }
        }
        return body;
    }
    // A movie is tags of code and shapes (compressible, similar to each other but never equal)
    // between embedded media that is compressed already. Pieces of real bodies with a few bytes
    // changed stand for the first, random runs for the second; the share of random runs sets the
    // overall ratio near 2:1.
    while (body.size() < size) {
        if (random.Between(0, 99) < 24) {
            const std::size_t length = random.Between(256, 4096);
            for (std::size_t i = 0; i < length; i += 8) {
                const std::uint64_t word = random.Next();
                for (std::size_t j = 0; j < 8 && i + j < length; ++j) {
                    body.push_back(static_cast<std::uint8_t>(word >> (8 * j)));
                }
            }
        } else {
            const std::size_t length = random.Between(64, 2048);
            const std::size_t start = random.Between(0, corpus.size() - length - 1);
            for (std::size_t i = 0; i < length; ++i) {
                std::uint8_t byte = corpus[start + i];
                if (random.Between(0, 31) == 0) {
                    byte = static_cast<std::uint8_t>(byte ^ random.Between(1, 255));
                }
                body.push_back(byte);
            }
        }
    }
    body.resize(size);
    return body;
}

}  // namespace swfconv::bench
