#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace swfconv {

// Where the codec takes a body from: a block at a time, so that no buffer grows with the movie.
class TBlockSource {
public:
    virtual ~TBlockSource() = default;

    // The next bytes of the body, valid until the next call; empty once the body has ended. Raises
    // EReadError where the body cannot be read: a failure never reads as its end.
    virtual std::span<const std::uint8_t> NextBlock() = 0;

protected:
    TBlockSource() = default;
    TBlockSource(const TBlockSource&) = default;
    TBlockSource& operator=(const TBlockSource&) = default;
};

// Where the codec puts its output: into room it is lent, a block at a time.
class TBlockSink {
public:
    virtual ~TBlockSink() = default;

    // Room for the next bytes of output, never empty, valid until Fill. Raises EWriteError for an
    // earlier block that could not be written, EOutOfMemory where room cannot be had.
    virtual std::span<std::uint8_t> Room() = 0;
    // The first count bytes of the room last lent hold output now.
    virtual void Fill(std::size_t count) = 0;
    // The output is complete: returns once all of it is written. Raises EWriteError.
    virtual void Finish() = 0;

protected:
    TBlockSink() = default;
    TBlockSink(const TBlockSink&) = default;
    TBlockSink& operator=(const TBlockSink&) = default;
};

}  // namespace swfconv
