/*
 * Builds the banner for a finished local recording and passes recording warnings and failures on
 * to the toast and alert helpers. A banner lives on its own: show() places it and starts the timer
 * that deletes it, and a click deletes it sooner, so it must be created with new and not used
 * after it was shown. The static functions need no instance. Local failures first measure the
 * folder with folderState, and localRecordFailAdvice then picks the text from that result.
 */
#include "screen/RecordSaveToast.h"

#include "camerasettings/CameraFailureNotice.h"
#include "devices/QVConnectedService.h"
#include "devices/QVDeviceEntity.h"
#include "devices/QVTcpDevice.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ToastView.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>

namespace pravelo::screen {

namespace {

constexpr int kIcon = 48;
constexpr int kIconLeft = 20;
constexpr int kTextWiden = 46;
// Exactly 600 seconds left still counts as enough; at 599 the card recording is stopped.
constexpr std::int32_t kEnoughCardSeconds = 600;

// The banner: a rounded box with a diagonal gradient.
class BannerBack : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient is built from the current size at each paint, so it runs from corner to corner
    // however long the folder's name makes the banner.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, uikit::colorFromHexString("#0D283E"));
        gradient.setColorAt(1, uikit::colorFromHexString("#0C3E53"));
        uikit::paintRoundedBox(painter, QRectF(rect()), gradient, Qt::transparent, 8);
    }
};

// "Recording finished. The recording was saved to: <folder>", the folder a link that opens it.
QString message(const QString &link, const QString &folder)
{
    // The label reads its text as rich text, so each part is escaped; a folder named A&B or one
    // with a < would otherwise be read as markup.
    const QString finished = uikit::localized("recordFinished").toHtmlEscaped();
    const QString path = uikit::localized("recordFinishedPath").toHtmlEscaped();
    // The four parts go in with one arg call. With chained calls, a %20 in the encoded link or a
    // %1 in a folder name would be taken for a place marker and replaced.
    return QStringLiteral("<span style=\"font-size:14px; color:#FFFFFF\">%1<br>%2 <a href=\"%3\" "
                          "style=\"color:#3BABF5; text-decoration:none\">%4</a></span>")
        .arg(finished, path, link.toHtmlEscaped(), QDir::toNativeSeparators(folder).toHtmlEscaped());
}

} // namespace

RecordSaveToast::RecordSaveToast()
    : uikit::BaseView(uikit::ViewUtility::mainView() ? uikit::ViewUtility::mainView()->rect() : QRect()),
      backView_(new BannerBack(this)), iconView_(new QLabel(backView_)), textLabel_(new QLabel(backView_))
{
    setAttribute(Qt::WA_TranslucentBackground);
    iconView_->setPixmap(uikit::appImage(QStringLiteral("toast_succeed")));
    iconView_->setScaledContents(true);
    iconView_->setGeometry(kIconLeft, 0, kIcon, kIcon);
    textLabel_->setAttribute(Qt::WA_TranslucentBackground);
    textLabel_->setTextFormat(Qt::RichText);
    // Makes the link clickable. QLabel does not open links by itself unless told to, so the click
    // arrives as linkActivated below.
    textLabel_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The link opens through the desktop's handler of folder addresses.
    connect(textLabel_, &QLabel::linkActivated, this, [](const QString &link) { QDesktopServices::openUrl(QUrl(link)); });
}

// Taking the folder as a local path keeps characters such as # and ? in it; parsed as address
// text, the path would be split there.
QUrl RecordSaveToast::folderLink(const QString &recordFolder) { return QUrl::fromLocalFile(recordFolder); }

void RecordSaveToast::show(const QString &recordFolder)
{
    QWidget *host = uikit::ViewUtility::mainView();
    // Without a main view nothing is marked as shown and no timer starts, so the notice stays with
    // its caller and a later call can still show it.
    if (shown_ || !host)
        return;
    shown_ = true;
    setParent(host);
    setGeometry(host->rect());
    // The notice is the timer's context, so a click that deletes it first also cancels the timer.
    QTimer::singleShot(kShowMilliseconds, this, [this] { deleteLater(); });

    textLabel_->setText(message(folderLink(recordFolder).toString(QUrl::FullyEncoded), recordFolder));
    const QSize natural = textLabel_->sizeHint();
    // The label starts where the icon ends, at 20 + 48 = 68, and is centred on the icon's height:
    // text 40 high gets y = 24 - 20 = 4.
    textLabel_->setGeometry(kIconLeft + kIcon, kIcon / 2 - natural.height() / 2, natural.width() + kTextWiden,
                            natural.height());
    // QRect::right() is the last pixel inside, hence the + 1. Text 300 wide makes a label 346 wide
    // from 68, so the banner is 414 wide.
    const int bannerWidth = textLabel_->geometry().right() + 1;
    backView_->resize(bannerWidth, kIcon);
    backView_->move(width() / 2 - bannerWidth / 2, height() / 2 - kIcon / 2);
    // setParent hid the widget, so it has to be shown again. The qualified name is needed because
    // show(const QString &) hides the inherited one.
    QWidget::show();
    raise();
}

void RecordSaveToast::mousePressEvent(QMouseEvent *event)
{
    // Accepting the click keeps it from reaching the views under the notice. The deletion is
    // deferred because this handler still runs on the object.
    event->accept();
    deleteLater();
}

void RecordSaveToast::recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName)
{
    uikit::makeWarningToast(uikit::ViewUtility::mainView(),
                            deviceName + uikit::localized("recordPreditTime") + QString::number(restMinutes) +
                                uikit::localized("globalSetRecordTimeUnit"));
}

void RecordSaveToast::spaceUnEnoughTip(devices::QVConnectedService &cameras)
{
    const QString stopped = uikit::localized("recordStopSuccess");
    for (const devices::EntityPtr &camera : cameras.connectedDevices()) {
        if (!camera)
            continue;
        const devices::QVDeviceBaseInfo &info = camera->baseInfo();
        // Only a camera that records to its card and whose card time was computed runs out.
        if (info.recordState() == 0 || info.totalSpace <= 0 || info.sdRestTime >= kEnoughCardSeconds)
            continue;
        PV_LOG_WARN("{}: its card is nearly full; card recording stops", camera->deviceShortName().toStdString());
        uikit::makeWarningToast(uikit::ViewUtility::mainView(), camera->deviceShortName() + stopped);
        if (devices::QVTcpDevice *session = camera->tcpDevice())
            session->sendMessage(6, kSetSdRecordState, QJsonObject{{QStringLiteral("state"), 0}});
    }
}

void RecordSaveToast::showRecordFail(const QString &deviceName)
{
    camerasettings::tellCameraFailure({deviceName, devices::CameraAnswer::Refused, uikit::localized("recordStartFailed")});
}

// A missing folder, or a path that is a file, counts as not writable. The free room is then left
// at -1, as it is for a disk that is not ready, so unknown room is never mistaken for a full disk.
RecordSaveToast::FolderState RecordSaveToast::folderState(const QString &folder)
{
    const QFileInfo info(folder);
    FolderState state;
    state.writable = info.isDir() && info.isWritable();
    const QStorageInfo storage(folder);
    // bytesAvailable counts the room this user may fill, which can be less than all the free room
    // on the disk.
    if (state.writable && storage.isValid() && storage.isReady())
        state.freeBytes = storage.bytesAvailable();
    return state;
}

QString RecordSaveToast::localRecordFailAdvice(const QString &folder, const FolderState &state, bool whileRecording)
{
    const QString shown = QDir::toNativeSeparators(folder);
    // Checked first, because the room is only measured for a writable folder. After that, 10 MiB
    // free gives the full disk advice, while exactly 16 MiB or an unknown -1 falls through to the
    // last one, the only text that whileRecording changes.
    if (!state.writable)
        return uikit::localized("recordFolderNotWritableTip").arg(shown);
    if (state.freeBytes >= 0 && state.freeBytes < kFullDiskBytes)
        return uikit::localized("recordDiskFullTip").arg(shown);
    return whileRecording ? uikit::localized("recordLocalStoppedTip").arg(shown) : uikit::localized("recordLocalStartFailedTip");
}

namespace {

void tellLocalRecordFailure(const char *titleKey, const QString &folder, bool whileRecording)
{
    // Measured once, so the advice and the detail text describe the same state of the folder.
    const RecordSaveToast::FolderState state = RecordSaveToast::folderState(folder);
    uikit::ViewUtility::showFailure(uikit::localized(titleKey), RecordSaveToast::localRecordFailAdvice(folder, state, whileRecording),
                                    QStringLiteral("local recording in %1: %2 (writable %3, %4 bytes free)")
                                        .arg(folder, whileRecording ? QStringLiteral("its file could not be written")
                                                                    : QStringLiteral("it did not start"))
                                        .arg(state.writable)
                                        .arg(state.freeBytes));
}

} // namespace

void RecordSaveToast::showLocalRecordFail(const QString &folder)
{
    tellLocalRecordFailure("recordLocalStartFailed", folder, false);
}

void RecordSaveToast::showLocalRecordWriteFail(const QString &folder)
{
    tellLocalRecordFailure("recordLocalStopped", folder, true);
}

} // namespace pravelo::screen
