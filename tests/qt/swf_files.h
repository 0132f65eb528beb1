#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QStringList>
#include <QTemporaryDir>

namespace swfconv::testing {

using TBytes = std::vector<std::uint8_t>;

// A plain SWF file: "FWS", version 10, the length field, the body.
TBytes PlainSwf(const TBytes& body);
// The compressed form of PlainSwf(body), made with zlib directly.
TBytes CompressedSwf(const TBytes& body);
// A body that fills a few kilobytes with something zlib can shrink.
TBytes SampleBody();

void WriteBytes(const QString& path, const TBytes& bytes);
TBytes ReadBytes(const QString& path);
// zlib-inflates bytes, or gives nothing when they are no complete zlib stream.
TBytes Inflate(const TBytes& bytes);

// The names in a folder, sorted.
QStringList NamesIn(const QTemporaryDir& folder);

}  // namespace swfconv::testing

// Lets GoogleTest print a QString as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
