#pragma once

class QCoreApplication;

namespace swfconv {

// Lets Qt's own texts (the file dialog's buttons, labels and warnings) speak the user's language:
// installs Qt's catalogue for QLocale::system() from Qt's translations folder. Where no catalogue
// for that language exists, nothing is installed and Qt's texts stay English. The program's own
// texts are German whatever the language. The translator belongs to the application.
void InstallQtTranslation(QCoreApplication& application);

}  // namespace swfconv
