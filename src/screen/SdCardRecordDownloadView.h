#pragma once
// The download list (440 x 588): one row per record of the download manager, in the order the
// downloads were asked for. It has no data of its own and does not watch the manager: reload()
// rebuilds the rows from the manager's list, and each row follows its record's progress. A row's
// button cancels the download of the record the row shows (the row goes) or, when the record is
// done, opens the recording folder in the file manager.
//
// Threads: main thread only.

#include "uikit/BaseView.h"

#include <QList>

class QScrollArea;
class QVBoxLayout;

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::screen {

class SdCardDownloadManager;
class SdCardRecordDownloadItem;

class SdCardRecordDownloadView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 588;

    explicit SdCardRecordDownloadView(SdCardDownloadManager &manager, QWidget *parent = nullptr);

    // Opens a list of the manager's downloads in the dialog "baseDownload" (localised) with a
    // close button and no button row; the dialog, which deletes itself when closed.
    static uikit::AlertView *showDownloadList(SdCardDownloadManager &manager);

    // Rebuilds the rows from the manager's list.
    void reload();

    int rowCount() const { return static_cast<int>(rows_.size()); }
    SdCardRecordDownloadItem *row(int index) const { return rows_.value(index); }
    QScrollArea *scrollView() const { return scrollView_; }

private:
    void setupUI();
    void rowButtonTapped(SdCardRecordDownloadItem *row);

    SdCardDownloadManager &manager_;
    QScrollArea *scrollView_;
    QWidget *rowsView_;
    QVBoxLayout *rowsLayout_;
    QList<SdCardRecordDownloadItem *> rows_;
};

} // namespace pravelo::screen
