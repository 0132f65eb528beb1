#pragma once

// The support's file helpers for the QString paths that Qt's widgets and QTemporaryDir give.

#include <ostream>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "bytes.h"

namespace swfconv::test {

void WriteBytes(const QString& path, const Bytes& bytes);
Bytes ReadBytes(const QString& path);

// The names of the files in a folder, sorted.
QStringList NamesIn(const QTemporaryDir& folder);

}  // namespace swfconv::test

// Lets GoogleTest print a QString as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
