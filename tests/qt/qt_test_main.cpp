// Runs the Qt desktop's tests inside one QApplication; the widgets are real, the screen offscreen
// and 1024x768.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", SWFCONV_TEST_SCREEN);
    }
    // Qt's file dialog keeps its history and last folder in the user's configuration; the tests
    // start from none and leave the user's alone.
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
