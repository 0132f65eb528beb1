#pragma once

#include <QFileDialog>
#include <QString>

namespace swfconv {

enum class TDialogKind { dkNative, dkQtWidgets };
using enum TDialogKind;

inline constexpr const char* kSwfFilesFilter = "Shockwave Flash Files (*.swf)";
inline constexpr const char* kAllFilesFilter = "Alle Dateien (*.*)";

// The file-open dialog: the two filters with the first selected, default suffix swf, an existing
// file only, single selection, resizable; title, folder and file name are left to the system.
// Qt's own dialog (dkQtWidgets, or whenever the desktop offers no native one) matches the patterns
// without regard to case and lets "Alle Dateien (*.*)" list names without a full stop too.
class TSwfFileDialog final : public QFileDialog {
    Q_OBJECT

public:
    explicit TSwfFileDialog(TDialogKind kind);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyNameFilter(const QString& filter);
    // Widens the size, type and date columns of Qt's own dialog to the texts they usually show;
    // the dialog itself is widened to show them when it is shown.
    void FitDetailColumns();
};

}  // namespace swfconv
