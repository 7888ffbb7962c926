/*
 * Shows a camera's identity values and carries out its reset, restart and removal. Each action
 * takes the same path: the tapped method checks that its control is enabled, ask chooses the
 * question and remembers whether the studio must stop first, and confirmed checks the camera
 * again, stops the studio if so and branches to reset, restart or remove. Callbacks that wait hold
 * page, camera and service weakly and test them separately, so work already under way on the
 * camera does not depend on the dialog staying open. rows_[4] is the reset row throughout.
 */
#include "camerasettings/CameraSettingAboutView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/SettingRows.h"
#include "camerasettings/SettingTimes.h"
#include "uikit/AlertView.h"
#include "uikit/ViewUtility.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kSideMargin = 25;
constexpr int kAboutButtonWidth = 200;
constexpr int kAboutButtonHeight = 40;

uikit::CustomButton *roundButton(const QString &title, QWidget *parent)
{
    auto *button = new uikit::CustomButton(QRect(), title, Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    button->cornerRadius = 20;
    QFont font = QApplication::font();
    font.setPixelSize(14);
    button->setFont(font);
    return button;
}
} // namespace

CameraSettingAboutView::CameraSettingAboutView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      titles_{uikit::localized("camSetWifiMac"), uikit::localized("camSetBtMac"), uikit::localized("camSetVersion"),
              uikit::localized("camSetSn"), uikit::localized("camSetResetToFactory")},
      rebootBtn_(roundButton(uikit::localized("camSetRestart"), this)),
      deleteBtn_(roundButton(uikit::localized("removeDevice"), this))
{
    // rows_ is filled here, and both the reset connection and disableActions index rows_[4], so
    // the connections must come after it.
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingAboutView::disableActions);
    connect(rows_[4], &QAbstractButton::clicked, this, [this] { resetTapped(); });
    connect(rebootBtn_, &QAbstractButton::clicked, this, [this] { rebootTapped(); });
    connect(deleteBtn_, &QAbstractButton::clicked, this, [this] { deleteTapped(); });
}

void CameraSettingAboutView::setupUI()
{
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    // A value the camera never told keeps the info's stand-in, which is no text for the user.
    const auto told = [](const char *key, const QString &value) {
        return QVDeviceBaseInfo::isPlaceholder(QString::fromLatin1(key), value) ? QStringLiteral("-") : value;
    };
    // The order follows the first four titles; there is no fifth text, and value(4) below gives
    // the reset row an empty one.
    const QStringList texts = info ? QStringList{told("wifiMac", info->wifiMac), told("btMac", info->btMac),
                                                 told("version", info->version), told("SN", info->SN)}
                                   : QStringList{QString(), QString(), QString(), QString()};
    SettingStack stack(this, kSettingStackTop, kSettingRowSpacing);
    for (int i = 0; i < titles_.size(); ++i) {
        SettingLanternCell *row = makeSettingRow(titles_[i], QString(), stack.view());
        row->rightBtn()->setTitle(texts.value(i));
        // Rows start out disabled; the reset row alone is enabled again at the end, and only for a
        // camera that is not on USB.
        row->setRowEnabled(false);
        stack.add(row, kSettingRowHeight);
        rows_.append(row);
    }
    SettingLanternCell *reset = rows_[4];
    reset->detailLabel()->setText(uikit::localized("camSetResetToFactoryTip"));
    reset->rightBtn()->defaultImage = uikit::appImage(QStringLiteral("setting_arrow_right"));
    reset->rightBtn()->refreshAppearance();
    reset->setCanSelected(false);
    layoutRowsWhenShown(rows_);

    // Five rows, each counted with its spacing. The separator sits 20 pixels below this and the
    // buttons 50 pixels below it, the second button at x = 25 + 200 + 30 = 255.
    const int rowsBottom = kSettingStackTop + static_cast<int>(rows_.size()) * (kSettingRowHeight + kSettingRowSpacing);
    line_ = uikit::settingSeparator(this);
    line_->setGeometry(kSideMargin, rowsBottom + 20, width() - 2 * kSideMargin, 1);
    const int buttonsTop = rowsBottom + 20 + 30;
    rebootBtn_->defaultBorderColor = uikit::colorFromHexString("#3BABF5");
    rebootBtn_->refreshAppearance();
    deleteBtn_->defaultBackColor = uikit::colorFromHexString("#FF4848");
    deleteBtn_->refreshAppearance();
    rebootBtn_->setGeometry(kSideMargin, buttonsTop, kAboutButtonWidth, kAboutButtonHeight);
    deleteBtn_->setGeometry(kSideMargin + kAboutButtonWidth + 30, buttonsTop, kAboutButtonWidth, kAboutButtonHeight);

    const EntityPtr camera = camera_.camera();
    if (!camera) {
        disableActions();
        return;
    }
    const bool usb = camera->connectType() == QVDeviceEntity::Usb;
    reset->setRowEnabled(!usb);
    rebootBtn_->setEnabled(!usb);
}

void CameraSettingAboutView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    // The width used in setupUI is the one at construction, so the separator is fitted again when
    // the page changes size.
    if (line_)
        line_->resize(width() - 2 * kSideMargin, 1);
}

void CameraSettingAboutView::disableActions()
{
    rows_[4]->setRowEnabled(false);
    rebootBtn_->setEnabled(false);
    deleteBtn_->setEnabled(false);
}

// ------------------------------------------------------------------------------------- actions

bool CameraSettingAboutView::stopsStudioFirst(Action action) const
{
    const CameraSettingManager *manager = camera_.manager();
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    if (!manager || !info)
        return false;
    QVConnectedService *service = manager->service();
    // The studio's own recording or live stream counts for all three actions. Removal adds the
    // service's haveDeviceRecording; reset and restart add this camera's own streaming or a
    // recordState of 1.
    bool busy = manager->studioRecording() || manager->studioLiving();
    if (action == Action::Remove)
        busy = busy || (service && service->haveDeviceRecording());
    else
        busy = busy || info->deviceLiving() || info->recordState() == 1;
    // Exactly one connected device is required: a recording studio with one camera gives true,
    // with two it gives false, as it does without a service.
    return busy && service && service->connectedDevices().size() == 1;
}

uikit::AlertView *CameraSettingAboutView::resetTapped()
{
    // The method is public and can be called without a click, so the row's state is tested here as
    // well.
    if (!rows_[4]->rowEnabled())
        return nullptr;
    return ask(Action::Reset, "camSetResetToFactoryTip", "camSetResetToFactoryInfo");
}

uikit::AlertView *CameraSettingAboutView::rebootTapped()
{
    if (!rebootBtn_->isEnabled())
        return nullptr;
    return ask(Action::Restart, "camSetRestartAsk", "camSetRestartAskInfo");
}

uikit::AlertView *CameraSettingAboutView::deleteTapped()
{
    if (!deleteBtn_->isEnabled())
        return nullptr;
    return ask(Action::Remove, "camSetDeleteAsk", "camSetDeleteAskInfo");
}

uikit::AlertView *CameraSettingAboutView::ask(Action action, const char *plain, const char *busy)
{
    if (!camera_.camera())
        return nullptr;
    // Worked out once and handed on to confirmed, so that what is stopped matches the question the
    // user agreed to, even if the studio's state changes while the sheet is open.
    const bool stopFirst = stopsStudioFirst(action);
    return askToConfirm(uikit::localized(stopFirst ? busy : plain),
                        [self = QPointer<CameraSettingAboutView>(this), action, stopFirst] {
                            if (self)
                                self->confirmed(action, stopFirst);
                        });
}

void CameraSettingAboutView::confirmed(Action action, bool stopFirst)
{
    CameraSettingManager *manager = camera_.manager();
    // The camera or the manager can go while the question is open. reset and restart use both
    // pointers, and remove the manager, without a test of their own and rely on this one.
    if (!manager || !camera_.camera())
        return;
    if (stopFirst) {
        manager->stopStudioLiving();
        manager->stopStudioRecording();
    }
    switch (action) {
    case Action::Reset: reset(); break;
    // restart and remove are told about the stop because they choose their delays by it; reset has
    // no delay.
    case Action::Restart: restart(stopFirst); break;
    case Action::Remove: remove(stopFirst); break;
    }
}

void CameraSettingAboutView::reset()
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    // The answer goes to this handler, in place of the manager's own for a reset.
    manager->request(camera, 2020, {},
                     [self = QPointer<CameraSettingAboutView>(this), service = QPointer<QVConnectedService>(manager->service()),
                      weak = std::weak_ptr<QVDeviceEntity>(camera),
                      name = camera->deviceShortName()](devices::CameraAnswer answer) {
                         // Silent lands here too, so a camera that gave no answer is kept.
                         if (answer != devices::CameraAnswer::Confirmed) {
                             tellCameraFailure({name, answer, {}});
                             return;
                         }
                         // The camera is deleted even if the page has been closed since. Holding
                         // it weakly keeps the pending request from prolonging its life.
                         if (const EntityPtr camera = weak.lock(); camera && service)
                             service->deleteDevice(camera);
                         if (self)
                             uikit::AlertView::dismissAlert(self);
                     });
}

void CameraSettingAboutView::restart(bool stopped)
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    // The delay is picked before sending and travels with the handler; a studio that was just
    // stopped has its own value.
    const auto delay = stopped ? cameraSettingTimes().reconnectNoticeAfterStop : cameraSettingTimes().reconnectNotice;
    manager->request(camera, 11014, {},
                     [self = QPointer<CameraSettingAboutView>(this), service = QPointer<QVConnectedService>(manager->service()),
                      weak = std::weak_ptr<QVDeviceEntity>(camera), delay,
                      name = camera->deviceShortName()](devices::CameraAnswer answer) {
                         if (answer != devices::CameraAnswer::Confirmed) {
                             tellCameraFailure({name, answer, {}});
                             return;
                         }
                         if (self)
                             uikit::AlertView::dismissAlert(self);
                         if (const EntityPtr camera = weak.lock())
                             camera->disconnect();
                         // The service is the timer's context, so it must exist here; if it is
                         // destroyed during the delay, Qt drops the call.
                         if (!service)
                             return;
                         // The temporary shared pointer keeps the camera alive until
                         // postBeginReconnect returns; a camera gone by then is passed as null.
                         QTimer::singleShot(delay, service, [service, weak] {
                             if (service)
                                 service->postBeginReconnect(weak.lock().get());
                         });
                     });
}

void CameraSettingAboutView::remove(bool stopped)
{
    // One callable for both ways of running it, at once or from the timer. It captures weakly, as
    // the page and the camera may be gone by the time it runs.
    const auto removeNow = [self = QPointer<CameraSettingAboutView>(this),
                            service = QPointer<QVConnectedService>(camera_.manager()->service()),
                            weak = std::weak_ptr<QVDeviceEntity>(camera_.camera())] {
        if (const EntityPtr camera = weak.lock(); camera && service)
            service->deleteDevice(camera);
        if (self)
            uikit::AlertView::dismissAlert(self);
    };
    QVConnectedService *service = camera_.manager()->service();
    // Without a service there is no timer context either; removeNow then runs at once and merely
    // closes the page.
    if (stopped && service) // the removal happens also when the dialog is closed meanwhile
        QTimer::singleShot(cameraSettingTimes().removeAfterStop, service, removeNow);
    else
        removeNow();
}

} // namespace pravelo::camerasettings
