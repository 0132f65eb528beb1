#include "body_codec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "failures.h"

namespace swfconv {

namespace {

// zlib counts in uInt; larger inputs are fed in pieces of this size.
constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
// Deflate cannot expand data by more than about 1032:1, so no honest stream needs more room.
constexpr std::size_t kMaxInflateRatio = 1032;
constexpr std::size_t kMinOutputStep = std::size_t{1} << 16;
// Small enough to stay in the processor's cache, large enough that writes stay few.
constexpr std::size_t kOutputPiece = std::size_t{1} << 20;

// A zlib code that is not a success becomes the direction's failure kind here, and only here.
template <typename ZlibFailure>
void Check(int code) {
    switch (code) {
        case Z_OK:
        case Z_STREAM_END:
            return;
        case Z_MEM_ERROR:
            throw EOutOfMemory(kOutOfMemoryMessage);
        default:
            throw ZlibFailure(kZlibErrorMessage);
    }
}

// Owns a z_stream for one direction and ends it on every path.
template <bool IsDeflate>
class TZlibStream {
public:
    TZlibStream() {
        if constexpr (IsDeflate) {
            Check<ECompressionError>(deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
        } else {
            Check<EDecompressionError>(inflateInit2(&stream_, MAX_WBITS));
        }
    }
    ~TZlibStream() {
        if (!ended_) {
            EndStream();
        }
    }
    TZlibStream(const TZlibStream&) = delete;
    TZlibStream& operator=(const TZlibStream&) = delete;

    z_stream* operator->() noexcept { return &stream_; }
    z_stream* get() noexcept { return &stream_; }

    // Ends the stream and reports what zlib says of its end.
    void End() {
        ended_ = true;
        const int code = EndStream();
        if constexpr (IsDeflate) {
            Check<ECompressionError>(code);
        } else {
            Check<EDecompressionError>(code);
        }
    }

private:
    int EndStream() noexcept { return IsDeflate ? deflateEnd(&stream_) : inflateEnd(&stream_); }

    z_stream stream_{};
    bool ended_ = false;
};

// Tops up avail_in from the rest of the input.
void FeedInput(z_stream& stream, const std::uint8_t*& next, std::size_t& remaining) {
    if (stream.avail_in == 0 && remaining > 0) {
        const std::size_t piece = std::min(remaining, kMaxPiece);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        remaining -= piece;
    }
}

// zlib's output as one buffer that grows whenever it is full; for the whole-buffer routines.
class TGrowingOutput {
public:
    explicit TGrowingOutput(TByteBuffer buffer) noexcept : buffer_(std::move(buffer)) {}

    // Points avail_out at the free tail, growing the buffer first when it is full.
    void Provide(z_stream& stream) {
        const std::size_t used = Used(stream);
        if (used == buffer_.Size()) {
            const std::size_t step = std::max(buffer_.Size() / 2, kMinOutputStep);
            if (buffer_.Size() > std::numeric_limits<std::size_t>::max() - step) {
                throw EOutOfMemory(kOutOfMemoryMessage);
            }
            buffer_.Resize(buffer_.Size() + step);
        }
        stream.next_out = buffer_.Data() + used;
        stream.avail_out = static_cast<uInt>(std::min(buffer_.Size() - used, kMaxPiece));
    }

    // The buffer trimmed to what zlib wrote.
    TByteBuffer Finish(const z_stream& stream) {
        buffer_.Resize(Used(stream));
        return std::move(buffer_);
    }

private:
    std::size_t Used(const z_stream& stream) const noexcept {
        return stream.next_out == nullptr ? 0 : static_cast<std::size_t>(stream.next_out - buffer_.Data());
    }

    TByteBuffer buffer_;
};

// zlib's output handed to a stream in pieces as it is produced, for the body routines: a piece
// is still in the processor's cache when it is written, the whole output is never held, and the
// file system can put the first pieces on disk while later ones are being made.
class TStreamedOutput {
public:
    explicit TStreamedOutput(TStream& output) : output_(output), piece_(kOutputPiece) {}

    // Points avail_out at the piece, writing it out first when it is full.
    void Provide(z_stream& stream) {
        if (stream.next_out != nullptr && stream.avail_out > 0) {
            return;
        }
        if (stream.next_out != nullptr) {
            output_.Write(piece_.Data(), static_cast<std::int64_t>(piece_.Size()));
        }
        stream.next_out = piece_.Data();
        stream.avail_out = static_cast<uInt>(piece_.Size());
    }

    // Writes what is left in the piece.
    void Finish(const z_stream& stream) {
        if (stream.next_out != nullptr) {
            output_.Write(piece_.Data(), static_cast<std::int64_t>(stream.next_out - piece_.Data()));
        }
    }

private:
    TStream& output_;
    TByteBuffer piece_;
};

std::size_t InitialUnpackSize(std::size_t inputLength, std::size_t expectedLength) {
    const std::size_t ceiling = inputLength > (std::numeric_limits<std::size_t>::max() - kMinOutputStep) / kMaxInflateRatio
                                    ? std::numeric_limits<std::size_t>::max()
                                    : inputLength * kMaxInflateRatio + kMinOutputStep;
    const std::size_t guess = expectedLength > 0 ? expectedLength : inputLength * 2;
    return std::clamp(guess, kMinOutputStep, ceiling);
}

// Compresses the whole input in one finishing pass into output.
template <typename Output>
void DeflateAll(TZlibStream<true>& stream, const std::uint8_t* input, std::size_t inputLength, Output& output) {
    std::size_t remaining = inputLength;
    for (;;) {
        FeedInput(*stream.get(), input, remaining);
        output.Provide(*stream.get());
        const int code = deflate(stream.get(), remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            return;
        }
        // A buffer error only means no room was left; Provide makes some.
        if (code != Z_BUF_ERROR) {
            Check<ECompressionError>(code);
        }
    }
}

// Decompresses the zlib stream at the start of input into output, up to the stream's end.
template <typename Output>
void InflateAll(TZlibStream<false>& stream, const std::uint8_t* input, std::size_t inputLength, Output& output) {
    std::size_t remaining = inputLength;
    for (;;) {
        FeedInput(*stream.get(), input, remaining);
        output.Provide(*stream.get());
        const int code = inflate(stream.get(), Z_NO_FLUSH);
        if (code == Z_STREAM_END) {
            return;
        }
        if (code == Z_NEED_DICT) {
            throw EDecompressionError(kZlibErrorMessage);
        }
        if (code == Z_BUF_ERROR) {
            // No progress: either the output is full, which is never a failure and gets room on
            // the next pass, or the input ended before the stream did.
            if (stream->avail_out == 0 || (stream->avail_in == 0 && remaining > 0)) {
                continue;
            }
            throw EDecompressionError(kZlibErrorMessage);
        }
        Check<EDecompressionError>(code);
    }
}

}  // namespace

TByteBuffer ZlibPackBuffer(const std::uint8_t* input, std::size_t inputLength) {
    TZlibStream<true> stream;
    // deflateBound is exact enough that the buffer never has to grow.
    TGrowingOutput output(TByteBuffer(deflateBound(stream.get(), static_cast<uLong>(std::min<std::uint64_t>(inputLength, std::numeric_limits<uLong>::max())))));
    DeflateAll(stream, input, inputLength, output);
    stream.End();
    return output.Finish(*stream.get());
}

TByteBuffer ZlibUnpackBuffer(const std::uint8_t* input, std::size_t inputLength, std::size_t expectedLength) {
    TZlibStream<false> stream;
    const std::size_t initial = InitialUnpackSize(inputLength, expectedLength);
    TByteBuffer buffer;
    // A large honest guess may not fit this address space; fall back to growing from a small one.
    if (!buffer.TryResize(initial)) {
        buffer.Resize(std::min(initial, std::max(inputLength * 2, kMinOutputStep)));
    }
    TGrowingOutput output(std::move(buffer));
    InflateAll(stream, input, inputLength, output);
    stream.End();
    return output.Finish(*stream.get());
}

void WriteCompressedBody(const TMemoryStream& body, TStream& output) {
    // Works on the body's own bytes: no copy of the body is made.
    TZlibStream<true> stream;
    TStreamedOutput streamed(output);
    DeflateAll(stream, body.Memory(), static_cast<std::size_t>(body.Size()), streamed);
    stream.End();
    streamed.Finish(*stream.get());
}

void WriteDecompressedBody(TMemoryStream& body, TStream& output) {
    const std::int64_t count = body.Size() - body.Position();
    if (count <= 0) {
        return;
    }
    TZlibStream<false> stream;
    TStreamedOutput streamed(output);
    InflateAll(stream, body.Memory() + body.Position(), static_cast<std::size_t>(count), streamed);
    stream.End();
    streamed.Finish(*stream.get());
    body.SetPosition(body.Size());
}

}  // namespace swfconv
