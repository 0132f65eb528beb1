/*
 * Builds SWF files for tests and reads results back. PlainSwf and CompressedSwf put the same
 * eight-byte header form before a body, which the latter packs with zlib. Inflate undoes that
 * packing on a bare stream, so a caller passes what follows the header. The file helpers report
 * failures through GoogleTest and so belong inside a running test.
 */
#include "swf_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

namespace swfconv::testing {

namespace {

// The length goes low byte first: 4008 becomes A8 0F 00 00.
TBytes Header(std::uint8_t letter, std::uint32_t plainLength) {
    return {letter, 'W', 'S', 10, static_cast<std::uint8_t>(plainLength), static_cast<std::uint8_t>(plainLength >> 8),
            static_cast<std::uint8_t>(plainLength >> 16), static_cast<std::uint8_t>(plainLength >> 24)};
}

}  // namespace

TBytes PlainSwf(const TBytes& body) {
    TBytes file = Header('F', static_cast<std::uint32_t>(body.size() + 8));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TBytes CompressedSwf(const TBytes& body) {
    // The length field counts the unpacked body plus the header, not the bytes in this file.
    TBytes file = Header('C', static_cast<std::uint32_t>(body.size() + 8));
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    TBytes packed(packedSize);
    EXPECT_EQ(compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()), 9), Z_OK);
    // compress2 has lowered packedSize from the bound to the bytes written; the rest of packed is
    // unused.
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
    return file;
}

TBytes SampleBody() {
    TBytes body;
    for (int i = 0; i < 4000; ++i) {
        // Repeats after 23 bytes, which gives zlib its matches.
        body.push_back(static_cast<std::uint8_t>((i * 7) % 23));
    }
    return body;
}

void WriteBytes(const QString& path, const TBytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
              static_cast<qint64>(bytes.size()));
}

TBytes ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray data = file.readAll();
    return TBytes(data.begin(), data.end());
}

TBytes Inflate(const TBytes& bytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {};
    }
    TBytes plain;
    std::uint8_t chunk[4096];
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    // Input cut short ends the loop too: inflate, unable to progress, returns Z_BUF_ERROR.
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        plain.insert(plain.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END ? plain : TBytes{};
}

QStringList NamesIn(const QTemporaryDir& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace swfconv::testing
