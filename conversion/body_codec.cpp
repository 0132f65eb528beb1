#include "body_codec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "failures.h"

namespace swfconv {

namespace {

// zlib is fed its input in steps of this size, and given at most kOutputStep of room a pass, so
// that the progress is told, and a cancel met, a few times a second even where a step is slow
// (level 9 on data full of short repeats) or inflates far; a pass costs nothing measurable.
constexpr std::size_t kInputStep = std::size_t{256} << 10;
constexpr std::size_t kOutputStep = std::size_t{16} << 20;
// The output goes to the file in pieces of the file layer's own size, with the progress between.
constexpr std::size_t kWriteStep = std::size_t{8} << 20;
// Deflate cannot expand data by more than about 1032:1, so no honest stream needs more room.
constexpr std::size_t kMaxInflateRatio = 1032;
constexpr std::size_t kMinOutputStep = std::size_t{1} << 16;
// The longest content an unpacked body may have; it fits a size_t on every platform.
constexpr std::size_t kMaxUnpackedLength = static_cast<std::size_t>(kMaxPlainBodyLength);
static_assert(kMaxUnpackedLength == kMaxPlainBodyLength);

// Where zlib's answer leaves a stream: more passes to come, or its end written or read.
enum class TZlibProgress { zpGoingOn, zpEnded };
using enum TZlibProgress;

// Every answer zlib gives, to an init, a pass or an end, turned into the direction's failure kind
// here and only here. A buffer error only means that no progress was possible in that pass: it is
// no failure where more room or more input is on its way (progressAhead), and a stream cut short
// otherwise. A stream that asks for a preset dictionary cannot be read: none is ever given.
template <typename ZlibFailure>
TZlibProgress Check(int code, bool progressAhead = false) {
    switch (code) {
        case Z_OK:
            return zpGoingOn;
        case Z_STREAM_END:
            return zpEnded;
        case Z_BUF_ERROR:
            if (progressAhead) {
                return zpGoingOn;
            }
            throw ZlibFailure(kZlibErrorMessage);
        case Z_MEM_ERROR:
            throw EOutOfMemory(kOutOfMemoryMessage);
        default:  // Z_NEED_DICT, Z_DATA_ERROR, Z_STREAM_ERROR, Z_VERSION_ERROR
            throw ZlibFailure(kZlibErrorMessage);
    }
}

// True where a pass that made no progress can still be followed by one that does: the output is
// full (and grows before the next pass), or input is left to be fed.
bool ProgressAhead(const z_stream& stream, std::size_t remaining) noexcept {
    return stream.avail_out == 0 || (stream.avail_in == 0 && remaining > 0);
}

// Owns a z_stream for one direction and ends it on every path.
template <bool IsDeflate>
class TZlibStream {
public:
    TZlibStream() {
        if constexpr (IsDeflate) {
            Check<ECompressionError>(
                deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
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
        const std::size_t piece = std::min(remaining, kInputStep);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        remaining -= piece;
    }
}

// Grows a full output by half again, but never past limit. Where the heap or the system refuses
// that much, a smaller step still lets a result that fits come out whole. Raises EOutOfMemory when
// not even the smallest step can be had, or the output is at limit already.
void GrowOutput(TByteBuffer& output, std::size_t limit) {
    const std::size_t room = limit - output.Size();
    for (std::size_t step = std::min(std::max(output.Size() / 2, kMinOutputStep), room); step > 0;
         step = step > kMinOutputStep ? std::max(step / 2, kMinOutputStep) : 0) {
        if (output.TryResize(output.Size() + step)) {
            return;
        }
    }
    throw EOutOfMemory(kOutOfMemoryMessage);
}

// The first output buffer: wanted bytes or, where the heap or the system will not give that much,
// the largest it gives of fallback and its halves down to kMinOutputStep. Raises EOutOfMemory when
// it gives none of them.
TByteBuffer FirstOutput(std::size_t wanted, std::size_t fallback) {
    TByteBuffer output;
    if (output.TryResize(wanted)) {
        return output;
    }
    std::size_t size = std::min(fallback, wanted);
    while (!output.TryResize(size)) {
        if (size <= kMinOutputStep) {
            throw EOutOfMemory(kOutOfMemoryMessage);
        }
        size = std::max(size / 2, kMinOutputStep);
    }
    return output;
}

// Points avail_out at the free tail of output, growing it first (up to limit) when it is full.
void ProvideOutput(z_stream& stream, TByteBuffer& output, std::size_t used, std::size_t limit) {
    if (used == output.Size()) {
        GrowOutput(output, limit);
    }
    stream.next_out = output.Data() + used;
    stream.avail_out = static_cast<uInt>(std::min(output.Size() - used, kOutputStep));
}

// Tells the meter, if any, how much of the input zlib has taken.
void AdvanceOver(TProgressMeter* progress, const z_stream& stream, std::size_t inputLength, std::size_t remaining) {
    if (progress != nullptr) {
        progress->Advance(inputLength - remaining - stream.avail_in);
    }
}

// Writes the whole result to output, as one stage of the meter's, if any.
void WriteResult(TStream& output, const TByteBuffer& result, TProgressMeter* progress) {
    if (progress == nullptr) {
        output.Write(result.Data(), static_cast<std::int64_t>(result.Size()));
        return;
    }
    progress->BeginStage(result.Size());
    for (std::size_t done = 0; done < result.Size();) {
        const std::size_t piece = std::min(result.Size() - done, kWriteStep);
        output.Write(result.Data() + done, static_cast<std::int64_t>(piece));
        done += piece;
        progress->Advance(done);
    }
}

std::size_t InitialUnpackSize(std::size_t inputLength, std::size_t expectedLength) {
    const std::size_t ceiling = inputLength > (kMaxUnpackedLength - kMinOutputStep) / kMaxInflateRatio
                                    ? kMaxUnpackedLength
                                    : inputLength * kMaxInflateRatio + kMinOutputStep;
    const std::size_t guess = expectedLength > 0 ? expectedLength : inputLength * 2;
    return std::clamp(guess, kMinOutputStep, ceiling);
}

}  // namespace

TByteBuffer ZlibPackBuffer(const std::uint8_t* input, std::size_t inputLength, TProgressMeter* progress) {
    TZlibStream<true> stream;
    // deflateBound is exact enough that the buffer never has to grow. It is the worst case, though:
    // where that much cannot be had, most bodies still compress into far less.
    const std::size_t bound = deflateBound(
        stream.get(), static_cast<uLong>(std::min<std::uint64_t>(inputLength, std::numeric_limits<uLong>::max())));
    TByteBuffer output = FirstOutput(bound, bound / 2);
    std::size_t remaining = inputLength;
    std::size_t used = 0;
    for (;;) {
        FeedInput(*stream.get(), input, remaining);
        ProvideOutput(*stream.get(), output, used, std::numeric_limits<std::size_t>::max());
        const uInt room = stream->avail_out;
        const int code = deflate(stream.get(), remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
        used += room - stream->avail_out;
        if (Check<ECompressionError>(code, ProgressAhead(*stream.get(), remaining)) == zpEnded) {
            break;
        }
        AdvanceOver(progress, *stream.get(), inputLength, remaining);
    }
    stream.End();
    output.Resize(used);
    return output;
}

TByteBuffer ZlibUnpackBuffer(const std::uint8_t* input, std::size_t inputLength, std::size_t expectedLength,
                             TProgressMeter* progress) {
    TZlibStream<false> stream;
    const std::size_t initial = InitialUnpackSize(inputLength, expectedLength);
    // A large honest guess may not fit this address space or the memory the system can back; fall
    // back to growing from a small one.
    TByteBuffer output = FirstOutput(initial, std::max(inputLength * 2, kMinOutputStep));
    std::size_t remaining = inputLength;
    std::size_t used = 0;
    // Where the next byte would go once the output holds the longest body there can be.
    std::uint8_t beyondTheLimit = 0;
    for (;;) {
        FeedInput(*stream.get(), input, remaining);
        const bool atLimit = used == kMaxUnpackedLength;
        if (atLimit) {
            // No more room may be given: the stream must end here, without another byte.
            stream->next_out = &beyondTheLimit;
            stream->avail_out = 1;
        } else {
            ProvideOutput(*stream.get(), output, used, kMaxUnpackedLength);
        }
        const uInt room = stream->avail_out;
        const int code = inflate(stream.get(), Z_NO_FLUSH);
        // Not zlib's failure but the format's: no SWF can count a byte more.
        if (atLimit && stream->avail_out != room) {
            throw EDecompressionError(kZlibErrorMessage);
        }
        used += room - stream->avail_out;
        // Running out of output space is never a failure: it grows on the next pass.
        if (Check<EDecompressionError>(code, ProgressAhead(*stream.get(), remaining)) == zpEnded) {
            break;
        }
        AdvanceOver(progress, *stream.get(), inputLength, remaining);
    }
    stream.End();
    output.Resize(used);
    return output;
}

void WriteCompressedBody(const TMemoryStream& body, TStream& output, TProgressMeter* progress) {
    const auto length = static_cast<std::size_t>(body.Size());
    if (progress != nullptr) {
        progress->BeginStage(length);
    }
    // Works on the body's own bytes: no copy of the body is made.
    const TByteBuffer packed = ZlibPackBuffer(body.Memory(), length, progress);
    WriteResult(output, packed, progress);
}

void WriteDecompressedBody(TMemoryStream& body, TStream& output, std::size_t expectedLength, TProgressMeter* progress) {
    const std::int64_t count = body.Size() - body.Position();
    if (count <= 0) {
        return;
    }
    if (progress != nullptr) {
        progress->BeginStage(static_cast<std::uint64_t>(count));
    }
    const TByteBuffer unpacked =
        ZlibUnpackBuffer(body.Memory() + body.Position(), static_cast<std::size_t>(count), expectedLength, progress);
    body.SetPosition(body.Size());
    WriteResult(output, unpacked, progress);
}

}  // namespace swfconv
