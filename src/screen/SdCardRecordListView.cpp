/*
 * Shows a camera's recordings as a scrolling grid from which the user downloads or deletes the
 * chosen ones. Reaching the bottom asks the camera for the next page; its answer appends records
 * to dataArr_, and the cells follow that list by index. Pages and delete batches take their ids
 * from one counter, requests_, so an answer that comes after its time-out is recognised and
 * ignored. A delete is confirmed in a dialog, sent as one message per recording, and settled in
 * finishDelete() by the last answer or by the time-out.
 */
#include "screen/SdCardRecordListView.h"

#include "screen/CellGrid.h"
#include "screen/SdCardDeviceRecordItem.h"
#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordDownloadView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "devices/QVTcpDevice.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace pravelo::screen {

using uikit::CustomButton;
namespace L10n = uikit::L10n;
using uikit::ViewUtility;

namespace {

constexpr int kInsetTop = 40;
constexpr int kInsetLeft = 20;
constexpr int kInsetBottom = 60;
constexpr int kInsetRight = 20;
constexpr int kSpacing = 10;
constexpr const char *kLinkBlue = "#2D9DFF";

CustomButton *barButton(const QString &title, const char *image, QWidget *parent)
{
    auto *button = new CustomButton(QRect(), title, Qt::white, Qt::white, uikit::appImage(image), QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    return button;
}

// Gives "title(3)" for a count of 3. The number is put into the suffix alone, so a percent sign in
// a translated title is left as it is.
QString counted(const QString &title, int count) { return title + QStringLiteral("(%1)").arg(count); }

} // namespace

SdCardRecordListView::SdCardRecordListView(QWidget *parent) : SdCardRecordListView(Options{}, parent) {}

// options.downloads is dereferenced here and must not be null; the manager behind it has to
// outlive the list.
SdCardRecordListView::SdCardRecordListView(Options options, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), options_(options),
      downloads_(*options.downloads),
      scrollView_(new QScrollArea(this)), collectionView_(new QWidget),
      downlistBtn_(new CustomButton(QRect(), L10n::camSetDownloadList.text(), QColor(kLinkBlue), Qt::white,
                                    uikit::appImage(QStringLiteral("record_download_list")), QPixmap(),
                                    collectionView_)),
      bottomBar_(new QWidget(this)), downloadBtn_(barButton(L10n::baseDownload.text(), "record_download", bottomBar_)),
      deleteBtn_(barButton(L10n::baseDelete.text(), "record_delete", bottomBar_))
{
    pageTimer_.setSingleShot(true);
    setupUI();
    bindActions();
}

SdCardRecordListView::~SdCardRecordListView()
{
    // The records outlive the list (the download manager holds some); their fetches need not.
    thumbnails_.dropPending();
}

void SdCardRecordListView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(uikit::MacroColor::listBackground));
    setPalette(palette);

    scrollView_->setGeometry(0, 0, kWidth, kHeight);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidget(collectionView_);
    uikit::makeTransparent(scrollView_);
    downlistBtn_->setAlignment(Qt::AlignHCenter);
    // The size comes from the button's own hint because the length of its title depends on the
    // language.
    downlistBtn_->resize(downlistBtn_->sizeHint());

    bottomBar_->setGeometry(0, kHeight - kBarHeight, kWidth, kBarHeight);
    uikit::setGradientBackground(bottomBar_,
                                 {QColor(uikit::MacroColor::sheetGradientStart), QColor(uikit::MacroColor::sheetGradientEnd)},
                                 uikit::GradientDirection::diagonal);
    auto *separator = new QWidget(bottomBar_);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, QColor(uikit::MacroColor::lineColor));
    separator->setPalette(line);
    separator->setGeometry(kWidth / 2, 10, 1, kBarHeight - 20);
    downloadBtn_->setGeometry(0, 0, kWidth / 2, kBarHeight);
    // Starts one pixel further right than the half, leaving that column to the separator.
    deleteBtn_->setGeometry(kWidth / 2 + 1, 0, kWidth / 2 - 1, kBarHeight);
    bottomBar_->hide();
    // Places the download list button even though there are no cells yet.
    layoutGrid();
}

void SdCardRecordListView::bindActions()
{
    connect(scrollView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &SdCardRecordListView::checkScrolledToBottom);
    connect(&pageTimer_, &QTimer::timeout, this, &SdCardRecordListView::pageTimedOut);
    connect(downlistBtn_, &CustomButton::clicked, this, &SdCardRecordListView::showDownloadList);
    connect(downloadBtn_, &CustomButton::clicked, this, &SdCardRecordListView::downloadSelected);
    connect(deleteBtn_, &CustomButton::clicked, this, &SdCardRecordListView::askDelete);
}

// --- paging ------------------------------------------------------------------------------------

devices::QVTcpDevice *SdCardRecordListView::controlConnection() const
{
    // The camera is held weakly and may be gone, so callers must test for null. They ask for the
    // connection each time they need it and do not store it.
    const devices::EntityPtr camera = device_.lock();
    return camera ? camera->tcpDevice() : nullptr;
}

void SdCardRecordListView::loadNextPage()
{
    // loading_ allows one request at a time. It is cleared by a page with recordings or by the
    // time-out, and stays set once paging has ended.
    if (loading_)
        return;
    devices::QVTcpDevice *connection = controlConnection();
    if (!connection) {
        PV_LOG_ERROR("SdCardRecordListView: the camera has no control connection; no recordings asked for");
        return;
    }
    loading_ = true;
    // The counter is raised before it is used, so no request has the id 0, which stands for
    // "nothing pending".
    pendingRequest_ = ++requests_;
    pageTimer_.start(options_.pageTimeout);
    // The answer may come after the list has been destroyed; the pointer is null then and the
    // answer is dropped.
    QPointer<SdCardRecordListView> self(this);
    const quint64 request = pendingRequest_;
    // pageIndex_ moves on only when a page brought recordings, so a request after a time-out asks
    // for the same page again.
    connection->sendCameraMessage(kFileListCode, QJsonObject{{QStringLiteral("page"), pageIndex_}},
                                  [self, request](const QJsonObject &answer) {
                                      if (self)
                                          self->pageArrived(request, answer);
                                  });
}

void SdCardRecordListView::pageTimedOut()
{
    if (pendingRequest_ == 0)
        return;
    PV_LOG_ERROR("SdCardRecordListView: page {} was not answered; a later scroll asks again", pageIndex_);
    // With the id cleared, a late answer is ignored: if request 3 timed out, its answer compares 3
    // with 0, or with the id of the request that followed.
    pendingRequest_ = 0;
    loading_ = false;
}

void SdCardRecordListView::endPaging(const char *reason)
{
    // loading stays set: nothing more is asked for by this list.
    PV_LOG_INFO("SdCardRecordListView: paging ends after page {}: {}", pageIndex_, reason);
}

// Takes a page only if it answers the pending request. A page without a usable, filled list
// returns through endPaging() with loading_ still set, which stops all further paging; a filled
// one is appended and reopens the gate.
void SdCardRecordListView::pageArrived(quint64 request, const QJsonObject &answer)
{
    if (request != pendingRequest_)
        return; // given up, or answered already
    pendingRequest_ = 0;
    pageTimer_.stop();
    ViewUtility::hideLoading();
    const QJsonValue files = answer.value(QLatin1String("files"));
    QJsonArray listed;
    if (files.isArray()) {
        listed = files.toArray();
    } else if (files.isString()) {
        // The list may also come as JSON inside a string, such as "[{...}]", which needs a second
        // parse.
        const QJsonDocument text = QJsonDocument::fromJson(files.toString().toUtf8());
        if (!text.isArray())
            return endPaging("\"files\" is text that holds no list");
        listed = text.array();
    } else {
        return endPaging(files.isUndefined() ? "the reply has no \"files\"" : "\"files\" is neither a list nor text");
    }
    // An empty page is how the end of the recordings is recognised; no total is read from the
    // answer.
    if (listed.isEmpty())
        return endPaging("an empty page");
    // The camera's media is fetched only from the address the camera was reached at.
    const devices::QVTcpDevice *connection = controlConnection();
    const QString cameraHost = connection ? connection->host() : QString();
    for (const SdCardRecordModel::Ptr &record : SdCardRecordModel::fromJsonArray(listed)) {
        record->cameraHost = cameraHost;
        dataArr_.append(record);
    }
    ++pageIndex_;
    reloadGrid();
    // Cleared only after the grid has its new size, so a scroll change caused by the resize cannot
    // ask for another page.
    loading_ = false;
}

void SdCardRecordListView::checkScrolledToBottom()
{
    const QScrollBar *bar = scrollView_->verticalScrollBar();
    // When everything fits, value and maximum are both 0, which counts as being at the bottom.
    if (bar->value() >= bar->maximum())
        loadNextPage();
}

// --- grid --------------------------------------------------------------------------------------

void SdCardRecordListView::reloadGrid()
{
    // Cells are reused: if 2 of 9 records were deleted, the last two cells go and the other 7 are
    // configured again below.
    while (cells_.size() > dataArr_.size())
        delete cells_.takeLast();
    while (cells_.size() < dataArr_.size()) {
        auto *cell = new SdCardDeviceRecordItem(downloads_, thumbnails_, collectionView_);
        // Connected once, when the cell is made; connecting on each reload would call
        // refreshSelection() several times for one tap.
        connect(cell, &SdCardDeviceRecordItem::chooseTapped, this, &SdCardRecordListView::refreshSelection);
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        cells_.append(cell);
    }
    // All cells are configured, not just new ones, because a delete shifts the records behind it
    // to other indexes.
    for (qsizetype i = 0; i < dataArr_.size(); ++i)
        cells_[i]->configure(dataArr_[i]);
    layoutGrid();
}

void SdCardRecordListView::layoutGrid()
{
    static const CellGrid grid{QSize(SdCardDeviceRecordItem::kWidth, SdCardDeviceRecordItem::kHeight),
                               QMargins(kInsetLeft, kInsetTop, kInsetRight, kInsetBottom), kSpacing};
    // The list has a fixed width; room is kept for the scroll bar.
    const int width = kWidth - scrollView_->verticalScrollBar()->sizeHint().width();
    // place() positions the cells, and the height it returns sizes the content and with it the
    // scroll range.
    collectionView_->resize(width, grid.place({cells_.cbegin(), cells_.cend()}, width));
    downlistBtn_->move(width - 30 - downlistBtn_->width(), 10);
    // The cells are siblings created later and would otherwise lie above the button.
    downlistBtn_->raise();
}

// --- selection, delete, download ---------------------------------------------------------------

void SdCardRecordListView::refreshSelection()
{
    bottomBar_->hide();
    // Counted from the records each time, so there is no separate counter to keep in step when
    // records are deleted or deselected.
    const auto chosen = std::count_if(dataArr_.cbegin(), dataArr_.cend(),
                                      [](const SdCardRecordModel::Ptr &record) { return record->isSelected; });
    if (chosen == 0)
        return;
    deleteBtn_->setTitle(counted(L10n::baseDelete.text(), static_cast<int>(chosen)));
    downloadBtn_->setTitle(counted(L10n::baseDownload.text(), static_cast<int>(chosen)));
    bottomBar_->show();
    bottomBar_->raise();
}

// Deletes nothing itself: deleteSelected() runs from the dialog's completion handler, by which
// time the list may be gone, hence the guarded pointer.
uikit::AlertView *SdCardRecordListView::askDelete()
{
    auto *alert = new uikit::AlertView();
    QPointer<SdCardRecordListView> self(this);
    alert->completionHandler = [self] {
        if (self)
            self->deleteSelected();
    };
    alert->show(L10n::baseTip.text(), L10n::recordDeleteTip.text(), nullptr, uikit::AlertViewTitleType::nomal,
                uikit::AlertViewButtonType::nomal);
    return alert;
}

void SdCardRecordListView::deleteSelected()
{
    // One batch at a time, since deleting_ holds a single batch and a second would overwrite the
    // answers collected so far.
    if (deleting_) {
        PV_LOG_ERROR("SdCardRecordListView: a delete is still waiting for the camera; nothing deleted");
        return;
    }
    devices::QVTcpDevice *connection = controlConnection();
    if (!connection || !connection->isConnected()) {
        PV_LOG_ERROR("SdCardRecordListView: the camera has no control connection; nothing deleted");
        tellDeleteFailed(devices::CameraAnswer::Unreachable);
        return;
    }
    // The batch keeps its own list of records, because pages may arrive and the selection may
    // change while the camera is working.
    DeleteBatch batch;
    for (const SdCardRecordModel::Ptr &record : dataArr_)
        if (record->isSelected && record->fileName && !record->fileName->isEmpty())
            batch.records.append(record);
    if (batch.records.isEmpty())
        return;
    batch.id = ++requests_;
    // Stored before the first message goes out, so that every answer finds its batch.
    deleting_ = batch;
    QPointer<SdCardRecordListView> self(this);
    // A camera that stops answering ends the delete when the indicator's time runs out.
    ViewUtility::showLoadingWithTime(options_.deleteTimeoutSeconds, [self, id = batch.id] {
        // The id keeps the time-out of a finished batch from ending a later one.
        if (self && self->deleting_ && self->deleting_->id == id)
            self->finishDelete();
    });
    // Runs over the local batch, which stays intact even if deleting_ is reset while messages are
    // still being sent.
    for (const SdCardRecordModel::Ptr &record : batch.records)
        connection->sendCameraMessage(kDeleteFileCode, QJsonObject{{QStringLiteral("fileName"), *record->fileName}},
                                      [self, id = batch.id](const QJsonObject &answer) {
                                          if (self)
                                              self->deleteAnswered(id, answer);
                                      });
}

// Answers are matched to recordings by order: the third answer counts for records[2]. This relies
// on the camera answering in the order of sending. Answers for another batch, or beyond the number
// of recordings, are ignored.
void SdCardRecordListView::deleteAnswered(quint64 batch, const QJsonObject &answer)
{
    if (!deleting_ || deleting_->id != batch || deleting_->deleted.size() >= deleting_->records.size())
        return;
    deleting_->deleted.append(answer.value(QLatin1String("code")).toInt() == kSuccessCode);
    if (deleting_->deleted.size() == deleting_->records.size())
        finishDelete();
}

// Needs deleting_ to be set, which both callers check. It may hold fewer answers than recordings
// when the time-out brought it here.
void SdCardRecordListView::finishDelete()
{
    const DeleteBatch batch = *deleting_;
    // Reset before anything else happens, so late answers are ignored and a new delete can start.
    deleting_.reset();
    if (devices::QVTcpDevice *connection = controlConnection()) {
        // Asks for the device information again after the delete. The answer goes to the camera,
        // not to this list, so it is still used if the list has been closed; only the camera is
        // held, and weakly.
        const std::weak_ptr<devices::QVDeviceEntity> camera = device_;
        connection->sendCameraMessage(kDeviceInfoCode, {}, [camera](const QJsonObject &answer) {
            if (const devices::EntityPtr alive = camera.lock())
                alive->baseInfo().refreshInfoWithDictionary(answer);
        });
    }
    ViewUtility::hideLoading();
    bool refused = false;
    // Goes through the answered recordings only; those without an answer are not touched.
    for (qsizetype i = 0; i < batch.deleted.size(); ++i) {
        if (batch.deleted[i]) {
            // Removed by record and not by index, because positions in dataArr_ need not match
            // those in the batch.
            dataArr_.removeOne(batch.records[i]);
        } else {
            refused = true;
            PV_LOG_ERROR("SdCardRecordListView: the camera did not delete a recording; it stays listed");
        }
    }
    reloadGrid();
    refreshSelection();
    // One notice at most, with silence before refusal: 3 answers for 5 recordings tell Silent even
    // if one of them was a refusal, while 5 answers with one refusal tell Refused.
    if (batch.deleted.size() < batch.records.size())
        tellDeleteFailed(devices::CameraAnswer::Silent); // the others stay listed and chosen
    else if (refused)
        tellDeleteFailed(devices::CameraAnswer::Refused);
}

void SdCardRecordListView::tellDeleteFailed(devices::CameraAnswer answer) const
{
    const devices::EntityPtr camera = device_.lock();
    // If the camera is gone, the notice is still given, with an empty name.
    camerasettings::tellCameraFailure({camera ? camera->deviceShortName() : QString(), answer, {}});
}

// Hands each chosen record to the manager and deselects it, then refreshes the cells and the bar.
// The download list is opened last because it reads the manager's records just once, on opening.
uikit::AlertView *SdCardRecordListView::downloadSelected()
{
    for (const SdCardRecordModel::Ptr &record : dataArr_) {
        if (!record->isSelected)
            continue;
        downloads_.startDownload(record);
        record->isSelected = false;
    }
    reloadGrid();
    refreshSelection();
    return showDownloadList();
}

uikit::AlertView *SdCardRecordListView::showDownloadList()
{
    return SdCardRecordDownloadView::showDownloadList(downloads_);
}

} // namespace pravelo::screen
