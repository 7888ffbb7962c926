/*
 * Shows one record's download as a name, a bar, a size text and a button with two faces.
 * configure() puts a closure into the record; each percentage given to it passes through the main
 * thread's event queue, is stored in the record and is drawn only if this row still shows that
 * record. The size text is computed from the percentage and the file's size, not from a count of
 * received bytes.
 */
#include "screen/SdCardRecordDownloadItem.h"

#include "screen/CameraFileInput.h"
#include "screen/ScreenLabels.h"

#include "devices/QVDeviceBaseInfo.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/RectSlider.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pravelo::screen {

namespace {

constexpr const char *kRowBackground = "#113D4F";
constexpr const char *kRowBorder = "#2D9BFF";
constexpr const char *kProgressEmpty = "#D8D8D8";
constexpr const char *kProgressFill = "#2D9DFF";
constexpr const char *kDoneImage = "record_download_list";
constexpr int kSide = 8;
constexpr int kProgressWidth = 325;
constexpr int kProgressHeight = 6;
constexpr int kButtonSide = 30;
// The cross of the cancel button, as large as its line fits the button.
constexpr int kCrossPixelSize = 24;


} // namespace

SdCardRecordDownloadItem::SdCardRecordDownloadItem(QWidget *parent)
    : QWidget(parent), titleLable_(whiteLabelOfSize(this, 12)),
      progressView_(new uikit::RectProgressBar(QRect(0, 0, kProgressWidth, kProgressHeight), this)),
      downloadLabel_(whiteLabelOfSize(this, 10)),
      deleteBtn_(new uikit::CustomButton(QRect(), QStringLiteral("×"), Qt::white, Qt::white, QPixmap(),
                                         uikit::appImage(QLatin1String(kDoneImage)), this))
{
    setupUI();
}

void SdCardRecordDownloadItem::setupUI()
{
    setFixedSize(kWidth, kHeight);
    // A file name may be in any script.
    const int titleHeight = uikit::lineHeight(titleLable_->font());
    // The width leaves the button's column free: 376 - 8 - 12 - 30 - 8 = 318.
    titleLable_->setGeometry(kSide, 14, kWidth - kSide - 12 - kButtonSide - kSide, titleHeight);

    const int progressTop = 14 + titleHeight + 8;
    progressView_->move(kSide, progressTop);
    progressView_->setEmptyColor(QColor(kProgressEmpty));
    progressView_->setTintColor(QColor(kProgressFill));
    progressView_->maxValue = 100;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, kProgressWidth, kProgressHeight), 3, 3);
    // The mask cuts the bar's ends round; the radius of 3 is half the height of 6.
    progressView_->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    downloadLabel_->setGeometry(kSide, progressTop + kProgressHeight + 4, kProgressWidth,
                                uikit::lineHeight(downloadLabel_->font()));

    QFont buttonFont = deleteBtn_->font();
    buttonFont.setPixelSize(kCrossPixelSize);
    deleteBtn_->setFont(buttonFont);
    deleteBtn_->setAlignment(Qt::AlignHCenter);
    // The left edge is 376 - 12 - 30 = 334, just past the bar's end at 8 + 325 = 333.
    deleteBtn_->setGeometry(kWidth - 12 - kButtonSide, (kHeight - kButtonSide) / 2, kButtonSide, kButtonSide);
}

void SdCardRecordDownloadItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    uikit::paintRoundedBox(painter, rect(), QColor(kRowBackground), QColor(kRowBorder), 8);
}

void SdCardRecordDownloadItem::configure(const SdCardRecordModel::Ptr &model)
{
    model_ = model;
    // The cross has to be put back before showProgress(), which can switch the button to its done
    // face but never back.
    deleteBtn_->setTitle(QStringLiteral("×"));
    deleteBtn_->isSelected = false;
    deleteBtn_->refreshAppearance();
    if (!model)
        return;
    titleLable_->setText(lastPathPart(model->fileName.value_or(QString())));
    showProgress(model->downloadProgress);

    // The closure is stored in the record itself, so a shared pointer in it would keep the record
    // alive for good.
    const std::weak_ptr<SdCardRecordModel> record = model;
    const QPointer<SdCardRecordDownloadItem> row = this;
    model->progressClosure = [record, row](double percent) {
        // One more hop to the main queue, as every progress step of a row takes.
        QMetaObject::invokeMethod(
            qApp,
            [record, row, percent] {
                // The record may have been freed while this call waited in the queue.
                const SdCardRecordModel::Ptr alive = record.lock();
                if (!alive)
                    return;
                // Stored even when the row is gone, so that a row built later for this record
                // starts from the right percentage.
                alive->downloadProgress = percent;
                // A row bound to another record in the meantime must not draw this one's progress.
                if (row && row->model_ == alive)
                    row->showProgress(percent);
            },
            Qt::QueuedConnection);
    };
}

void SdCardRecordDownloadItem::showProgress(double percent)
{
    progressView_->updateProgress(percent);
    downloadLabel_->setText(sizeText(percent, model_ ? model_->fileSize : std::nullopt));
    if (percent >= 100)
        showDone();
}

void SdCardRecordDownloadItem::showDone()
{
    deleteBtn_->setTitle(QString());
    deleteBtn_->isSelected = true;
    deleteBtn_->refreshAppearance();
}

QString SdCardRecordDownloadItem::sizeText(double percent, std::optional<std::int64_t> totalBytes)
{
    if (!totalBytes || *totalBytes < 0)
        return QString();
    // Clamping keeps the left side between zero and the total, whatever percentage was reported.
    const double clamped = std::clamp(percent, 0.0, 100.0);
    // The fraction of a byte is cut off: 50 percent of 3001 bytes gives 1500.
    const auto downloaded = static_cast<std::int64_t>(clamped * static_cast<double>(*totalBytes) / 100.0);
    return byteCountText(downloaded) + QStringLiteral(" / ") + byteCountText(*totalBytes);
}

QString SdCardRecordDownloadItem::byteCountText(std::int64_t bytes)
{
    // The studio's one size format from a kilobyte up; below it, still in KB.
    if (bytes >= 1025)
        return devices::QVDeviceBaseInfo::sizeStr(bytes);
    if (bytes <= 0)
        return QStringLiteral("0KB");
    // Takes 1 to 1024 bytes: 512 gives "0.50KB" and 1024 gives "1.00KB", while 4 bytes round to
    // "0.00KB".
    return QString::asprintf("%.2fKB", static_cast<double>(bytes) / 1024);
}

} // namespace pravelo::screen
