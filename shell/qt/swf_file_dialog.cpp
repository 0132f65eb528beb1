#include "swf_file_dialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QStringList>

namespace swfconv {

TSwfFileDialog::TSwfFileDialog(TDialogKind kind) {
    setOption(DontUseNativeDialog, kind == dkQtWidgets);
    setAcceptMode(AcceptOpen);
    setFileMode(ExistingFile);
    setSizeGripEnabled(true);
    // Windows matches the patterns without regard to case; so do we.
    setFilter(filter() & ~QDir::CaseSensitive);
    setNameFilters({QString::fromUtf8(kSwfFilesFilter), QString::fromUtf8(kAllFilesFilter)});
    selectNameFilter(QString::fromUtf8(kSwfFilesFilter));
    setDefaultSuffix(QStringLiteral("swf"));
    connect(this, &QFileDialog::filterSelected, this, &TSwfFileDialog::ApplyNameFilter);
}

void TSwfFileDialog::ApplyNameFilter(const QString& filter) {
    // Qt has just handed "*.*" to its model, which would hide every name without a full stop;
    // on Windows that pattern lists every file.
    if (filter != QString::fromUtf8(kAllFilesFilter)) {
        return;
    }
    if (auto* model = findChild<QFileSystemModel*>()) {
        model->setNameFilters({QStringLiteral("*")});
    }
}

void TSwfFileDialog::accept() {
    // Qt appends the default suffix to every name without a full stop, even to one that exists as
    // typed; keep such a name when the suffixed one does not exist.
    const QString suffix = defaultSuffix();
    const QStringList suffixed = selectedFiles();
    if (suffixed.size() == 1 && !QFileInfo::exists(suffixed.first())) {
        setDefaultSuffix(QString());
        const QStringList asTyped = selectedFiles();
        if (asTyped.size() != 1 || !QFileInfo(asTyped.first()).isFile()) {
            setDefaultSuffix(suffix);
        }
    }
    QFileDialog::accept();
    if (!isVisible()) {
        return;
    }
    setDefaultSuffix(suffix);
}

}  // namespace swfconv
