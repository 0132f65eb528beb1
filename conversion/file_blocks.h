#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "block_stream.h"
#include "byte_buffer.h"
#include "file_stream.h"
#include "io_thread.h"

namespace swfconv {

// The size of the blocks a body is read and its output written in: large enough that a system
// call costs nothing beside the codec's work on it, small enough that a few of them are no memory.
inline constexpr std::size_t kFileBlockSize = std::size_t{2} << 20;
// How many blocks are read ahead of the codec, and how many of its output wait to be written.
inline constexpr std::size_t kBlocksReadAhead = 3;
inline constexpr std::size_t kBlocksWrittenBehind = 4;
static_assert(kBlocksReadAhead + kBlocksWrittenBehind <= TIoThread::kMaxJobs);

// count bytes of a file from position on, read ahead on the I/O thread a few blocks at a time.
// The file must outlive the reader; nothing else may use the file while it reads.
class TFileBlockReader final : public TBlockSource {
public:
    // Allocates its blocks (EOutOfMemory) and queues the first reads.
    TFileBlockReader(TIoThread& io, TFileStream& file, std::int64_t position, std::int64_t count);
    ~TFileBlockReader() override;
    TFileBlockReader(const TFileBlockReader&) = delete;
    TFileBlockReader& operator=(const TFileBlockReader&) = delete;

    // Raises EReadError where the file yields fewer bytes than it had when the reader began, or
    // cannot be read.
    std::span<const std::uint8_t> NextBlock() override;

private:
    struct TRead final : TIoJob {
        void Run() override;
        TFileStream* file = nullptr;
        TByteBuffer bytes;
        std::int64_t position = 0;
        std::size_t count = 0;
    };
    // Queues read for the next block of the file, if any is left.
    void QueueNext(TRead& read);

    TIoThread& io_;
    std::array<TRead, kBlocksReadAhead> reads_;
    // The next block to hand out, and whether the one before it is still lent.
    std::size_t next_ = 0;
    bool lent_ = false;
    std::int64_t queuedUpTo_;
    const std::int64_t end_;
};

// The output of the codec, written behind it to a file at its position on the I/O thread, a
// block at a time. The file must outlive the writer; nothing else may use it while it writes.
class TFileBlockWriter final : public TBlockSink {
public:
    // Allocates its blocks (EOutOfMemory).
    TFileBlockWriter(TIoThread& io, TFileStream& file);
    ~TFileBlockWriter() override;
    TFileBlockWriter(const TFileBlockWriter&) = delete;
    TFileBlockWriter& operator=(const TFileBlockWriter&) = delete;

    std::span<std::uint8_t> Room() override;
    void Fill(std::size_t count) override { writes_[current_].count += count; }
    void Finish() override;

private:
    struct TWrite final : TIoJob {
        void Run() override;
        TFileStream* file = nullptr;
        TByteBuffer bytes;
        std::size_t count = 0;
    };
    TIoThread& io_;
    std::array<TWrite, kBlocksWrittenBehind> writes_;
    // The block being filled.
    std::size_t current_ = 0;
};

}  // namespace swfconv
