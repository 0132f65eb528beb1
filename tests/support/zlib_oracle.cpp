/*
 * Packs and unpacks with zlib directly, and builds very long streams of zeros without compressing
 * all of them. InflateWithZlib returns nothing for a broken or cut stream, which ZlibInflate turns
 * into an exception. The zero streams are put together by hand from a header, repeated flushed
 * chunks, a final block and a combined checksum.
 */
#include "zlib_oracle.h"

#include <zlib.h>

#include <stdexcept>

namespace swfconv::test {

Bytes ZlibCompress(const Bytes& plain) {
    // compressBound gives the worst case, so the buffer is large enough for any content. length
    // goes in as the capacity and comes back as the size used.
    uLongf length = compressBound(static_cast<uLong>(plain.size()));
    Bytes packed(length);
    if (compress2(packed.data(), &length, plain.data(), static_cast<uLong>(plain.size()), 9) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    packed.resize(length);
    return packed;
}

std::optional<Bytes> InflateWithZlib(const std::uint8_t* data, std::size_t size, std::size_t* consumed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        throw std::runtime_error("inflateInit failed");
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    Bytes plain;
    Bytes buffer(std::size_t{64} << 10);
    int code = Z_OK;
    // Anything but Z_OK ends it: Z_BUF_ERROR with a fresh output buffer means the input ran out.
    while (code == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        code = inflate(&stream, Z_NO_FLUSH);
        // inflate has moved next_out past the bytes it wrote, so this range is exactly the round's
        // output, possibly empty.
        plain.insert(plain.end(), buffer.data(), stream.next_out);
    }
    // total_in leaves out bytes that follow the stream's end. It is set for a failed stream too,
    // where it tells how much inflate had consumed.
    if (consumed != nullptr) {
        *consumed = stream.total_in;
    }
    inflateEnd(&stream);
    // zlib reports Z_STREAM_END only once the Adler-32 trailer has matched, so damaged content
    // yields nothing as well.
    if (code != Z_STREAM_END) {
        return std::nullopt;
    }
    return plain;
}

Bytes ZlibInflate(const Bytes& stream, std::size_t* consumed) {
    std::optional<Bytes> plain = InflateWithZlib(stream.data(), stream.size(), consumed);
    if (!plain) {
        throw std::runtime_error("zlib cannot decompress the stream");
    }
    return std::move(*plain);
}

Bytes ZerosZlibStream(std::size_t mebibytes) {
    return ZerosZlibStreamOfLength(std::uint64_t{mebibytes} << 20);
}

Bytes ZerosZlibStreamOfLength(std::uint64_t length) {
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    const Bytes zeros(kChunk, 0);
    z_stream stream{};
    if (deflateInit(&stream, 9) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
    // deflateBound does not count the marker a flush adds; the 64 bytes leave room for it.
    Bytes out(deflateBound(&stream, kChunk) + 64);
    // Two flushed chunks: the first carries the 2-byte zlib header, the second is the piece that
    // repeats; checking that a third comes out equal guards the construction.
    Bytes pieces[3];
    for (Bytes& piece : pieces) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(kChunk);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // Input left over would mean that the piece stands for less than a whole chunk, and
        // repeating it would give a wrong length.
        if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0) {
            throw std::runtime_error("deflate failed");
        }
        piece.assign(out.data(), stream.next_out);
    }
    deflateEnd(&stream);
    if (pieces[1] != pieces[2] || pieces[0].size() != pieces[1].size() + 2) {
        throw std::runtime_error("flushed zero chunks differ; cannot build the stream by repetition");
    }
    // A length of 2,500,000 gives whole = 2 and tail = 402,848.
    const std::uint64_t whole = length / kChunk;
    const auto tail = static_cast<std::size_t>(length % kChunk);
    Bytes result;
    result.reserve(static_cast<std::size_t>(2 + whole * pieces[1].size() + out.size() + 4));
    result.push_back(pieces[0][0]);
    result.push_back(pieces[0][1]);
    // The checksum of one chunk is computed once; adler32_combine then extends the total by a
    // chunk without reading the zeros again.
    const uLong chunkAdler = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(kChunk));
    uLong adler = adler32(0, nullptr, 0);
    for (std::uint64_t i = 0; i < whole; ++i) {
        result.insert(result.end(), pieces[1].begin(), pieces[1].end());
        adler = adler32_combine(adler, chunkAdler, static_cast<z_off_t>(kChunk));
    }
    // The rest in a final raw deflate block of its own, which a full flush lets start afresh.
    z_stream last{};
    // Negative window bits select raw deflate without header or trailer, because this function
    // writes both itself.
    if (deflateInit2(&last, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    last.next_in = const_cast<Bytef*>(zeros.data());
    last.avail_in = static_cast<uInt>(tail);
    last.next_out = out.data();
    last.avail_out = static_cast<uInt>(out.size());
    // Runs for a tail of 0 too: the repeated chunks hold no block marked final, so without this
    // one the stream would not end.
    if (deflate(&last, Z_FINISH) != Z_STREAM_END) {
        throw std::runtime_error("deflate of the last piece failed");
    }
    result.insert(result.end(), out.data(), last.next_out);
    deflateEnd(&last);
    adler = adler32_combine(adler, adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(tail)),
                            static_cast<z_off_t>(tail));
    // The big-endian Adler-32 of the whole content.
    for (int shift = 24; shift >= 0; shift -= 8) {
        result.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    return result;
}

}  // namespace swfconv::test
