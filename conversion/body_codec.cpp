#include "body_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

#include "failures.h"
#include "memory_blocks.h"

namespace swfconv {

namespace {

// zlib is fed the body in steps of this size, and each pass has at most a block of room, so that
// the progress is told, and a cancel met, a few times a second even where a step is slow (level 9
// on data full of short repeats) or inflates far; a pass costs nothing measurable.
constexpr std::size_t kInputStep = std::size_t{256} << 10;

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

// Owns a z_stream for one direction and ends it on every path.
template <bool IsDeflate>
class TZlibStream {
public:
    using TFailure = std::conditional_t<IsDeflate, ECompressionError, EDecompressionError>;

    TZlibStream() {
        if constexpr (IsDeflate) {
            Check<TFailure>(deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
        } else {
            Check<TFailure>(inflateInit2(&stream_, MAX_WBITS));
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
    z_stream& operator*() noexcept { return stream_; }

    // Ends the stream and reports what zlib says of its end.
    void End() {
        ended_ = true;
        Check<TFailure>(EndStream());
    }

private:
    int EndStream() noexcept { return IsDeflate ? deflateEnd(&stream_) : inflateEnd(&stream_); }

    z_stream stream_{};
    bool ended_ = false;
};

// Hands zlib the body a step at a time out of the blocks its source lends, and counts what zlib
// has taken of it.
class TFeed {
public:
    explicit TFeed(TBlockSource& body) noexcept : body_(body) {}

    // Where zlib holds nothing more of the body, gives it the next step, taking the next block
    // once the last is used up (never before: zlib may still read from it).
    void TopUp(z_stream& stream) {
        if (stream.avail_in > 0 || ended_) {
            return;
        }
        if (block_.empty()) {
            block_ = body_.NextBlock();
            ended_ = block_.empty();
        }
        const std::size_t step = std::min(block_.size(), kInputStep);
        stream.next_in = const_cast<Bytef*>(block_.data());
        stream.avail_in = static_cast<uInt>(step);
        block_ = block_.subspan(step);
        given_ += step;
    }

    // True once zlib has been given the whole body.
    bool Ended() const noexcept { return ended_; }
    // True where a pass that made no progress can be followed by one that does: its room was full
    // (the next pass has new room), or zlib took all it had and more of the body may come.
    bool ProgressAhead(const z_stream& stream) const noexcept {
        return stream.avail_out == 0 || (stream.avail_in == 0 && !ended_);
    }
    // Tells the meter, if any, how much of the body zlib has taken.
    void Tell(TProgressMeter* progress, const z_stream& stream) const {
        if (progress != nullptr) {
            progress->Advance(given_ - stream.avail_in);
        }
    }

private:
    TBlockSource& body_;
    std::span<const std::uint8_t> block_;
    std::uint64_t given_ = 0;
    bool ended_ = false;
};

// Lends zlib the room the output offers for one pass, at most limit bytes of it.
class TRoom {
public:
    TRoom(TBlockSink& output, z_stream& stream, std::uint64_t limit = UINT64_MAX) : output_(output), stream_(stream) {
        const std::span<std::uint8_t> room = output.Room();
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room.size(), limit));
        lent_ = stream.avail_out;
    }
    // Hands the output what the pass put into the room, and says how much that was.
    std::size_t Give() {
        const std::size_t filled = lent_ - stream_.avail_out;
        output_.Fill(filled);
        return filled;
    }

private:
    TBlockSink& output_;
    z_stream& stream_;
    uInt lent_;
};

// A pass once the output holds the longest body there can be: the stream must end here, without
// another byte. Not zlib's failure but the format's where it would give one: no SWF can count it.
int InflatePastTheLimit(z_stream& stream) {
    std::uint8_t beyondTheLimit = 0;
    stream.next_out = &beyondTheLimit;
    stream.avail_out = 1;
    const int code = inflate(&stream, Z_NO_FLUSH);
    if (stream.avail_out == 0) {
        throw EDecompressionError(kZlibErrorMessage);
    }
    return code;
}

}  // namespace

void WriteCompressedBody(TBlockSource& body, TBlockSink& output, TProgressMeter* progress) {
    TZlibStream<true> stream;
    TFeed feed(body);
    for (;;) {
        feed.TopUp(*stream);
        TRoom room(output, *stream);
        const int code = deflate(&*stream, feed.Ended() ? Z_FINISH : Z_NO_FLUSH);
        room.Give();
        if (Check<ECompressionError>(code, feed.ProgressAhead(*stream)) == zpEnded) {
            break;
        }
        feed.Tell(progress, *stream);
    }
    stream.End();
    output.Finish();
}

void WriteDecompressedBody(TBlockSource& body, TBlockSink& output, TProgressMeter* progress) {
    TZlibStream<false> stream;
    TFeed feed(body);
    feed.TopUp(*stream);
    if (feed.Ended()) {
        // An empty body holds no stream to decompress, not even a corrupt one.
        output.Finish();
        return;
    }
    for (std::uint64_t produced = 0;;) {
        feed.TopUp(*stream);
        int code = Z_OK;
        if (produced < kMaxPlainBodyLength) {
            TRoom room(output, *stream, kMaxPlainBodyLength - produced);
            code = inflate(&*stream, Z_NO_FLUSH);
            produced += room.Give();
        } else {
            code = InflatePastTheLimit(*stream);
        }
        // Running out of output space is never a failure: the next pass has new room.
        if (Check<EDecompressionError>(code, feed.ProgressAhead(*stream)) == zpEnded) {
            break;
        }
        feed.Tell(progress, *stream);
    }
    stream.End();
    output.Finish();
}

TByteBuffer ZlibPackBuffer(const std::uint8_t* input, std::size_t inputLength) {
    TMemoryBlockSource body({input, inputLength});
    TMemoryBlockSink output;
    WriteCompressedBody(body, output);
    return output.Take();
}

TByteBuffer ZlibUnpackBuffer(const std::uint8_t* input, std::size_t inputLength) {
    if (inputLength == 0) {
        // No stream at all is one cut short before its header; only a body may be empty.
        throw EDecompressionError(kZlibErrorMessage);
    }
    TMemoryBlockSource body({input, inputLength});
    TMemoryBlockSink output;
    WriteDecompressedBody(body, output);
    return output.Take();
}

}  // namespace swfconv
