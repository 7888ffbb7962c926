#pragma once
// The recordings on one network camera's SD card (720 x 488): a grid of recording cells (158 x 96)
// asked of the camera page by page over its control connection, with a bar for the chosen
// recordings (download them, delete them on the camera) and a button that opens the download list.
//
// Paging: loadNextPage sends get_file_list {"page": pageIndex} unless a request is out or the
// paging has ended; the next page is asked for only when the grid is scrolled with its end in
// view. A reply appends its records in order and advances pageIndex; an empty page, a
// reply without "files" or a "files" that is neither a list nor the JSON text of one ends the
// paging for the view's life. A request the camera leaves unanswered for pageTimeout is given up
// (a later scroll asks again) and its late reply is ignored.
//
// Deleting: after a confirmation, delete_file {"fileName"} for each chosen record in list order,
// then, once every reply is in, one get_device_info whose reply refreshes the camera's status.
// Only records whose reply says "code" 32 leave the list; the others stay chosen, and the user is
// told that the camera refused (or, when the replies stop before deleteTimeoutSeconds is out,
// did not answer), naming it. The camera answers its commands in order, so the n-th reply is the
// n-th file's. One delete at a time.
//
// Threads: main thread only; the camera's replies arrive there (its session lives there).

#include "devices/CameraAnswer.h"
#include "devices/QVConnectedService.h"
#include "screen/SdCardRecordModel.h"
#include "screen/SdCardThumbnailQueue.h"

#include "uikit/BaseView.h"

#include <QList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QScrollArea;

namespace pravelo::uikit {
class AlertView;
class CustomButton;
} // namespace pravelo::uikit

namespace pravelo::screen {

class SdCardDeviceRecordItem;
class SdCardDownloadManager;

class SdCardRecordListView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 488;
    static constexpr int kBarHeight = 48;
    static constexpr int kFileListCode = 17001;
    static constexpr int kDeleteFileCode = 17003;
    static constexpr int kDeviceInfoCode = 11003;
    static constexpr int kSuccessCode = 32;

    struct Options {
        SdCardDownloadManager *downloads = nullptr; // the studio's; required
        std::chrono::milliseconds pageTimeout{30'000};
        double deleteTimeoutSeconds = 30;
    };

    explicit SdCardRecordListView(Options options, QWidget *parent = nullptr);
    explicit SdCardRecordListView(QWidget *parent = nullptr);
    ~SdCardRecordListView() override;

    // The camera whose card is listed; set before the first page is asked for.
    void setDevice(const devices::EntityPtr &device) { device_ = device; }
    devices::EntityPtr device() const { return device_.lock(); }

    void loadNextPage();
    // Asks for the next page when the end of the grid is in view (on every scroll).
    void checkScrolledToBottom();
    // Counts the chosen records: the bar shows with their count, or hides when there is none.
    void refreshSelection();
    // The confirmation "recordDeleteTip"; its confirm deletes the chosen records.
    uikit::AlertView *askDelete();
    void deleteSelected();
    // Downloads the chosen records in list order, clears the choice and opens the download list.
    uikit::AlertView *downloadSelected();
    uikit::AlertView *showDownloadList();

    int pageIndex() const { return pageIndex_; }
    bool loading() const { return loading_; }
    // A page request is out and its reply still awaited.
    bool pageRequested() const { return pendingRequest_ != 0; }
    const QList<SdCardRecordModel::Ptr> &dataArr() const { return dataArr_; }
    int cellCount() const { return static_cast<int>(cells_.size()); }
    SdCardDeviceRecordItem *cell(int index) const { return cells_.value(index); }
    QScrollArea *scrollView() const { return scrollView_; }
    QWidget *bottomBar() const { return bottomBar_; }
    uikit::CustomButton *downlistBtn() const { return downlistBtn_; }
    uikit::CustomButton *downloadBtn() const { return downloadBtn_; }
    uikit::CustomButton *deleteBtn() const { return deleteBtn_; }

private:
    struct DeleteBatch {
        quint64 id = 0;
        QList<SdCardRecordModel::Ptr> records; // in list order, as sent
        QList<bool> deleted;                   // per record, from its reply
    };

    void setupUI();
    void bindActions();
    void reloadGrid();
    void layoutGrid();
    devices::QVTcpDevice *controlConnection() const;
    void pageArrived(quint64 request, const QJsonObject &answer);
    void pageTimedOut();
    void endPaging(const char *reason);
    void deleteAnswered(quint64 batch, const QJsonObject &answer);
    void finishDelete();
    void tellDeleteFailed(devices::CameraAnswer answer) const;

    Options options_;
    SdCardDownloadManager &downloads_;
    std::weak_ptr<devices::QVDeviceEntity> device_;
    int pageIndex_ = 0;
    bool loading_ = false;
    quint64 requests_ = 0;       // requests sent so far; the number of the newest
    quint64 pendingRequest_ = 0; // the page request whose reply is awaited; 0 when none
    QTimer pageTimer_;
    std::optional<DeleteBatch> deleting_;
    QList<SdCardRecordModel::Ptr> dataArr_;
    SdCardThumbnailQueue thumbnails_;
    QScrollArea *scrollView_;
    QWidget *collectionView_;
    QList<SdCardDeviceRecordItem *> cells_;
    uikit::CustomButton *downlistBtn_;
    QWidget *bottomBar_;
    uikit::CustomButton *downloadBtn_;
    uikit::CustomButton *deleteBtn_;
};

} // namespace pravelo::screen
