// Runs the Qt desktop's tests inside one QApplication; the widgets are real, the screen offscreen
// and 1024x768.

#include <optional>

#include <QApplication>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Room for the largest movies the tests write, with many tests at once.
constexpr qint64 kMemoryFolderRoom = qint64{2} << 30;

}  // namespace

int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", SWFCONV_TEST_SCREEN);
    }
    // The tests look at the windows a run shows, and a run that outlasts a second shows its progress
    // window too. On a disk that other tests keep busy, flushing even a small output took longer,
    // so the tests' folders lie in memory where there is room (the file layer is tested on disk
    // elsewhere).
    std::optional<QTemporaryDir> memoryFolder;
    if (const QStorageInfo memory(QStringLiteral("/dev/shm"));
        memory.isValid() && memory.bytesAvailable() >= kMemoryFolderRoom) {
        memoryFolder.emplace(QStringLiteral("/dev/shm/swfconv-qt-tests-XXXXXX"));
        if (memoryFolder->isValid()) {
            qputenv("TMPDIR", QFile::encodeName(memoryFolder->path()));
        }
    }
    // Qt's file dialog keeps its history and last folder in the user's configuration; the tests
    // start from none and leave the user's alone.
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
