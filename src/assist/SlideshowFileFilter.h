#pragma once
// What the slideshow's open dialog lets the user pick: folders (to open them; the dialog picks
// files only) and files of at most 8,388,608 bytes. A file whose size cannot be read is greyed
// out and logged ("Error getting file size: "). The filter sits between the dialog's file system
// model and its views.
//
// Threads: GUI thread only.

#include <QFileInfo>
#include <QSortFilterProxyModel>

namespace pravelo::assist {

class SlideshowFileFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileSize = 8'388'608;

    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Whether the dialog offers this entry.
    static bool shouldEnable(const QFileInfo &file, qint64 maxFileSize = kMaxFileSize);

    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

} // namespace pravelo::assist
