/*
 * Gets the program's path from Qt, in the file system's byte encoding, and derives its title from
 * that.
 */
#include "executable_identity.h"

#include <QCoreApplication>
#include <QFile>

#include "application_title.h"

namespace swfconv {

std::string ExecutablePath() {
    return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

std::string ApplicationTitle() {
    return ApplicationTitleFrom(ExecutablePath());
}

}  // namespace swfconv
