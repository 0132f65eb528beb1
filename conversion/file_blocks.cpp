#include "file_blocks.h"

#include <algorithm>

#include "failures.h"

namespace swfconv {

void TFileBlockReader::TRead::Run() {
    file->SetPosition(position);
    // Fewer bytes than the file had when the run began: never taken for the body's end.
    if (file->Read(bytes.Data(), static_cast<std::int64_t>(count)) != static_cast<std::int64_t>(count)) {
        throw EReadError(kReadErrorMessage);
    }
}

TFileBlockReader::TFileBlockReader(TIoThread& io, TFileStream& file, std::int64_t position, std::int64_t count)
    : io_(io), queuedUpTo_(position), end_(position + count) {
    const auto blockSize = static_cast<std::size_t>(std::min<std::int64_t>(count, kFileBlockSize));
    for (TRead& read : reads_) {
        read.file = &file;
        read.bytes.Resize(blockSize);
    }
    for (TRead& read : reads_) {
        QueueNext(read);
    }
}

TFileBlockReader::~TFileBlockReader() {
    for (TRead& read : reads_) {
        io_.Withdraw(read);
    }
}

void TFileBlockReader::QueueNext(TRead& read) {
    read.position = queuedUpTo_;
    read.count = static_cast<std::size_t>(std::min<std::int64_t>(end_ - queuedUpTo_, kFileBlockSize));
    queuedUpTo_ += static_cast<std::int64_t>(read.count);
    if (read.count > 0) {
        io_.Submit(read);
    }
}

std::span<const std::uint8_t> TFileBlockReader::NextBlock() {
    if (lent_) {
        // The block lent last is the codec's no more: it reads the part after all those queued.
        QueueNext(reads_[(next_ + kBlocksReadAhead - 1) % kBlocksReadAhead]);
        lent_ = false;
    }
    TRead& read = reads_[next_];
    io_.Wait(read);
    if (read.count == 0) {
        return {};
    }
    next_ = (next_ + 1) % kBlocksReadAhead;
    lent_ = true;
    return {read.bytes.Data(), read.count};
}

void TFileBlockWriter::TWrite::Run() {
    file->Write(bytes.Data(), static_cast<std::int64_t>(count));
}

TFileBlockWriter::TFileBlockWriter(TIoThread& io, TFileStream& file) : io_(io) {
    for (TWrite& write : writes_) {
        write.file = &file;
    }
}

TFileBlockWriter::~TFileBlockWriter() {
    for (TWrite& write : writes_) {
        io_.Withdraw(write);
    }
}

std::span<std::uint8_t> TFileBlockWriter::Room() {
    if (writes_[current_].count == kFileBlockSize) {
        io_.Submit(writes_[current_]);
        current_ = (current_ + 1) % kBlocksWrittenBehind;
        // The block written longest ago: its room is free once that write is done.
        io_.Wait(writes_[current_]);
        writes_[current_].count = 0;
    }
    TWrite& block = writes_[current_];
    // Taken at first need, so that a small output holds no more than it needs.
    if (block.bytes.Size() == 0) {
        block.bytes.Resize(kFileBlockSize);
    }
    return {block.bytes.Data() + block.count, kFileBlockSize - block.count};
}

void TFileBlockWriter::Finish() {
    if (writes_[current_].count > 0) {
        io_.Submit(writes_[current_]);
        current_ = (current_ + 1) % kBlocksWrittenBehind;
    }
    // Oldest first, as they are written.
    for (std::size_t i = 0; i < kBlocksWrittenBehind; ++i) {
        io_.Wait(writes_[(current_ + i) % kBlocksWrittenBehind]);
    }
}

}  // namespace swfconv
