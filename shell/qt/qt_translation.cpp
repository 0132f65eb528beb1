#include "qt_translation.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace swfconv {

void InstallQtTranslation(QCoreApplication& application) {
    auto translator = std::make_unique<QTranslator>();
    // "qtbase" holds the widgets' texts; the catalogues of Qt's other modules have nothing we show.
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return;
    }
    translator->setParent(&application);
    QCoreApplication::installTranslator(translator.release());
}

}  // namespace swfconv
