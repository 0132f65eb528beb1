#include "swf_file_dialog.h"

#include <algorithm>

#include <QAbstractFileIconProvider>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

namespace swfconv {

namespace {

// The detail view's columns after the name, as Qt's file system model orders them.
enum TDetailColumn { dcSize = 1, dcType = 2, dcDate = 3 };

// The widest texts the column shows in the user's language, as far as they can be known before a
// folder is listed: sizes just below the next unit, the type of the SWF files the first filter
// lists and of a folder, the last days of each month late at night.
QStringList WidestTexts(TDetailColumn column, const QFileDialog& dialog) {
    const QLocale locale = QLocale::system();
    QStringList texts;
    switch (column) {
        case dcSize:
            for (qint64 unit = 1; unit <= (qint64{1} << 40); unit *= 1024) {
                texts << locale.formattedDataSize(unit * 1024 - 1);
            }
            break;
        case dcType:
            texts
                << QMimeDatabase().mimeTypeForFile(QStringLiteral("film.swf"), QMimeDatabase::MatchExtension).comment();
            if (const QAbstractFileIconProvider* icons = dialog.iconProvider()) {
                texts << icons->type(QFileInfo(QDir::rootPath()));
            }
            break;
        case dcDate:
            for (int month = 1; month <= 12; ++month) {
                texts << locale.toString(QDateTime(QDate(2000, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
            }
            break;
    }
    return texts;
}

}  // namespace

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
    FitDetailColumns();
}

void TSwfFileDialog::FitDetailColumns() {
    auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr) {
        return;  // the desktop's own dialog
    }
    QHeaderView* header = view->header();
    const QFontMetrics metrics = view->fontMetrics();
    // The item's text margins on either side, and a little room so that a text never just touches the edge.
    const int padding =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + metrics.averageCharWidth();
    for (const TDetailColumn column : {dcSize, dcType, dcDate}) {
        int width = header->sectionSizeHint(column);
        for (const QString& text : WidestTexts(column, *this)) {
            width = std::max(width, metrics.horizontalAdvance(text) + padding);
        }
        if (header->sectionSize(column) < width) {
            header->resizeSection(column, width);
        }
    }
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

void TSwfFileDialog::showEvent(QShowEvent* event) {
    QFileDialog::showEvent(event);
    auto* view = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (view == nullptr || screen() == nullptr) {
        return;
    }
    // Only now are the list's width and its viewport's known. The folder is listed later, and a
    // long one brings a vertical scroll bar that takes its width from the viewport: leave room for
    // it from the start. The splitter may hand part of a widening to the sidebar, so widen until
    // the columns fit or the screen is full.
    const QScrollBar* scrollBar = view->verticalScrollBar();
    const int scrollBarRoom = view->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !scrollBar->isVisible() &&
                                      !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, scrollBar)
                                  ? scrollBar->sizeHint().width()
                                  : 0;
    const int widest = screen()->availableGeometry().width() - (frameGeometry().width() - width());
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int lack = view->header()->length() + scrollBarRoom - view->viewport()->width();
        const int widened = std::min(width() + lack, widest);
        if (lack <= 0 || widened <= width()) {
            return;
        }
        move(x() - (widened - width()) / 2, y());
        resize(widened, height());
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
