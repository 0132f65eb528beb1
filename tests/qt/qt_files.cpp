/*
 * Passes QString paths as UTF-8 through PathFromUtf8 to the matching WriteBytes and ReadBytes
 * overloads, and lists a folder's files, hidden ones included.
 */
#include "qt_files.h"

#include <QDir>

#include "files.h"

namespace swfconv::test {

void WriteBytes(const QString& path, const Bytes& bytes) {
    WriteBytes(PathFromUtf8(path.toStdString()), bytes);
}

Bytes ReadBytes(const QString& path) {
    return ReadBytes(PathFromUtf8(path.toStdString()));
}

QStringList NamesIn(const QTemporaryDir& folder) {
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace swfconv::test
