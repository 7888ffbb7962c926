/*
 * Draws one camera row and turns clicks on it into calls on that camera and on the shared
 * environment. The constructor builds both side panels and starts online; configure then binds the
 * camera, joins the thumbnail feed to it and starts a timer for refreshState, which copies the
 * camera's reported state into the icons and border. Only setIsConnected switches between the
 * panels. Answers to commands come later, so their handlers hold row and camera weakly, and the
 * live flag, which must outlast a row, is kept in the camera.
 */
#include "assist/CameraListCellView.h"

#include "assist/AssistControls.h"
#include "assist/CameraRowLooks.h"
#include "assist/CameraFeedLink.h"
#include "assist/CameraThumbnailFeed.h"
#include "assist/ListedCamera.h"
#include "devices/CameraAnswer.h"
#include "devices/QVHidDeviceFactory.h"
#include "output/jobs/QVGlobalManger.h"
#include "devices/QVTk5Device.h"
#include "live/LivePlatformListSearchView.h"
#include "output/render/MRMetalView.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/TextUtility.h"
#include "uikit/RectTextField.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QJsonObject>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>

namespace pravelo::assist {

using devices::EntityPtr;
using uikit::localized;

namespace {

// The card is 324 - 20 = 304 wide and 104 - 8 = 96 high. The thumbnail with its margins takes 5 +
// 153 + 10 = 168 of the width, which leaves 136 for the side panels.
constexpr int kCardWidth = CameraListCellView::kWidth - 20;
constexpr int kCardHeight = CameraListCellView::kHeight - 8;
constexpr QRect kThumbnail(5, 5, 153, kCardHeight - 10);
constexpr int kPanelLeft = 5 + 153 + 10;
constexpr int kPanelWidth = kCardWidth - kPanelLeft;
const QColor kSeparatorColor(49, 68, 106);
const QColor kGreyText(148, 149, 151);
const QColor kLinkBlue(45, 155, 255);

// The panel's name field, 8 from the left, 40 from the right, level with the thumbnail's top.
uikit::RectTextField *nameField(QWidget *panel)
{
    return plainLabel(QRect(8, kThumbnail.top(), kPanelWidth - 48, 24), panel, 12, Qt::white);
}

} // namespace

// retranslate needs the offline label and the connect button, and setIsConnected needs both
// panels, so the build steps come first. No camera is bound yet, so the living icon stays hidden
// until configure sets the real state.
CameraListCellView::CameraListCellView(std::shared_ptr<const CameraListEnvironment> environment, QWidget *parent)
    : QWidget(parent), env_(std::move(environment))
{
    setFixedSize(kWidth, kHeight);
    buildCard();
    buildConnectView();
    buildDisconnectView();
    retranslate();
    setIsConnected(true);
}

CameraListCellView::~CameraListCellView()
{
    feed_.reset(); // lets go of the view before it goes, and leaves the camera
    PV_LOG_DEBUG("release CameraListCellView");
}

// Stacks the thumbnail from back to front: video, offline mask, then the icons, so link and
// battery stay visible over the mask. Later children of a Qt widget lie above earlier ones, so the
// creation order matters.
void CameraListCellView::buildCard()
{
    bgView_ = new uikit::LayerView(this);
    bgView_->setGeometry(10, 8, kCardWidth, kCardHeight);
    bgView_->setBackground(QColor(17, 61, 79));
    bgView_->setCornerRadius(8);
    bgView_->setBorder(Qt::transparent, 1);

    auto *thumbnail = new uikit::LayerView(bgView_);
    thumbnail->setGeometry(kThumbnail);
    thumbnail->setBackground(Qt::black);
    thumbnail->setCornerRadius(10);
    auto *metal = new output::MRMetalView(thumbnail);
    metal->setGeometry(thumbnail->rect());
    videoView_ = thumbnail;
    feed_ = std::make_unique<CameraFeedLink>(std::make_shared<CameraThumbnailFeed>(metal));

    videoOfflieView_ = new uikit::AppImageView(QStringLiteral("device_list_mask"), thumbnail);
    videoOfflieView_->setGeometry(thumbnail->rect());
    videoOfflieView_->setScaledContents(true);
    videoOfflieView_->setStyleSheet(QStringLiteral("background: black;"));

    wifiImage_ = new uikit::AppImageView(QString::fromLatin1(kLinkWifiImage), thumbnail);
    wifiImage_->setGeometry(2, 2, 15, 15);
    powerImage_ = new uikit::AppImageView(QString::fromLatin1(kBatteryFullImage), thumbnail);
    powerImage_->setGeometry(19, 2, 15, 15);
    cardImage_ = new uikit::AppImageView(QStringLiteral("device_list_card"), thumbnail);
    cardImage_->setGeometry(36, 4, 10, 10);
    cardImage_->hide();
    // Shares its place with the recording icon, both at (36, 4). When both are shown this one
    // covers the other, being the later child.
    livingImage_ = new uikit::AppImageView(QStringLiteral("deivice_list_living"), thumbnail);
    livingImage_->setGeometry(36, 4, 10, 10);
    livingImage_->hide();
}

// Places the controls from the right and bottom edges: the switch starts at 136 - 8 - 32 = 96,
// where the name ends, and the buttons at 96 - 18 - 24 = 54. The separators run from 52 to 81, a
// little beyond the buttons' 54 to 78.
void CameraListCellView::buildConnectView()
{
    connectView_ = new QWidget(bgView_);
    connectView_->setGeometry(kPanelLeft, 0, kPanelWidth, kCardHeight);
    nameTextField_ = nameField(connectView_);
    switchBtn_ = imageButton(QRect(kPanelWidth - 8 - 32, 12, 32, 16), connectView_, QStringLiteral("device_list_switch_on"),
                             QStringLiteral("device_list_switch_off"));
    lineView(QRect(0, 46, kPanelWidth - 8, 1), connectView_, kSeparatorColor);
    const int buttonTop = kCardHeight - 18 - 24;
    const int lineTop = kCardHeight - 15 - 29;
    imageBtn_ = imageButton(QRect(8, buttonTop, 24, 24), connectView_, QStringLiteral("device_list_album"));
    lineView(QRect(39, lineTop, 1, 29), connectView_, kSeparatorColor);
    carmeraBtn_ = imageButton(QRect(49, buttonTop, 24, 24), connectView_, QStringLiteral("deivice_list_camera"));
    lineView(QRect(82, lineTop, 1, 29), connectView_, kSeparatorColor);
    moreBtn_ = imageButton(QRect(92, buttonTop, 24, 24), connectView_, QStringLiteral("deivice_list_more"));
    // Only the switch keeps a state; the others act and stay off.
    for (uikit::RectButton *button : {imageBtn_, carmeraBtn_, moreBtn_})
        button->setCheckable(false);

    QPointer<CameraListCellView> self(this);
    connect(switchBtn_, &uikit::RectButton::clicked, this, [this] { switchScreen(); });
    connect(imageBtn_, &uikit::RectButton::clicked, this, [this] { openImageSettings(); });
    connect(carmeraBtn_, &uikit::RectButton::clicked, this, [this] { openCameraSettings(); });
    connect(moreBtn_, &uikit::RectButton::clicked, this, [this] { showMoreMenu(); });
}

void CameraListCellView::buildDisconnectView()
{
    disconnectView_ = new QWidget(bgView_);
    disconnectView_->setGeometry(kPanelLeft, 0, kPanelWidth, kCardHeight);
    nameLabel_ = nameField(disconnectView_);
    deleteBtn_ = imageButton(QRect(kPanelWidth - 8 - 20, kThumbnail.top() + 2, 20, 20), disconnectView_,
                             QStringLiteral("material_file_delete"));
    deleteBtn_->setCheckable(false);
    disconnectLabel_ = plainLabel(QRect(8, kThumbnail.top() + 24 + 12, kPanelWidth - 20, 16), disconnectView_, 12, kGreyText);
    refreshImageView_ = new uikit::AppImageView(QStringLiteral("device_list_refresh"), disconnectView_);
    refreshImageView_->setGeometry(8, kCardHeight - 11 - 20, 20, 20);
    refreshImageView_->setAlignment(Qt::AlignCenter);
    connectBtn_ = new uikit::RectButton(QRect(36, kCardHeight - 11 - 20 + 2, kPanelWidth - 36, 17), disconnectView_);
    connectBtn_->setGeometry(36, kCardHeight - 11 - 20 + 2, kPanelWidth - 36, 17);
    connectBtn_->setCheckable(false);
    connectBtn_->setFocusPolicy(Qt::NoFocus);
    QPalette palette = connectBtn_->palette();
    palette.setColor(QPalette::ButtonText, kLinkBlue);
    connectBtn_->setPalette(palette);

    // One anticlockwise turn takes 2 seconds, so after 500 ms the mark stands at -90 degrees. A
    // loop count of -1 repeats until stopRefreshAnimation is called or the row is deleted.
    rotation_ = new QVariantAnimation(this);
    rotation_->setStartValue(0.0);
    rotation_->setEndValue(-360.0);
    rotation_->setDuration(2000);
    rotation_->setLoopCount(-1);
    connect(rotation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        // Each step turns the upright icon afresh rather than the pixmap shown last, so smoothing
        // losses do not add up. The pixmap grows at slanted angles; the centred alignment set
        // above keeps its middle in place.
        const QPixmap icon = uikit::appImage(QStringLiteral("device_list_refresh"));
        refreshImageView_->setPixmap(icon.transformed(QTransform().rotate(angle.toDouble()), Qt::SmoothTransformation));
    });

    connect(deleteBtn_, &uikit::RectButton::clicked, this, [this] { emit deleteRequested(this); });
    connect(connectBtn_, &uikit::RectButton::clicked, this, [this] { reconnectDevice(); });
}

void CameraListCellView::retranslate()
{
    disconnectLabel_->setText(localized("camSetOffline"));
    const QString title = localized("connectDevice");
    connectBtn_->setText(title);
    // Left-aligned and as large as fits: the English title is longer than the one the row was
    // drawn for.
    QFont font = connectBtn_->font();
    font.setPixelSize(uikit::largestFittingPixelSize(font, title, connectBtn_->width(), 14, 10));
    connectBtn_->setFont(font);
    const double titleWidth = QFontMetricsF(font).horizontalAdvance(title);
    // Half of the free width, negated, moves a centred title to the left edge: a 60-pixel title in
    // the 100-pixel button gives -20. A title of 110 would give +5, which std::min turns into 0.
    connectBtn_->setHorizontalTitlePadding(std::min(0.0, -(connectBtn_->width() - titleWidth) / 2));
}

void CameraListCellView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// --- binding -------------------------------------------------------------------------------------

void CameraListCellView::configure(const EntityPtr &device)
{
    if (!device)
        return;
    // Held weakly, so the row does not keep a deleted camera alive. It is set before refreshState
    // and setIsConnected below, which both find the camera through it.
    device_ = device;
    feed_->join(device.get());
    switchBtn_->setChecked(device->screenOff());
    nameTextField_->setText(device->deviceShortName());
    nameLabel_->setText(device->deviceShortName());

    const bool network = device->connectType() == devices::QVDeviceEntity::Network;
    if (network) {
        const devices::QVDeviceBaseInfo &info = device->baseInfo();
        updateBattery(info.battery, info.charge == 1);
        if (!info.wiredIP.isEmpty())
            wifiImage_->setImageName(QString::fromLatin1(kLinkWiredImage));
    } else if (devices::QVTk5Device *tk5 = devices::QVHidDeviceFactory::covertTk5Device(device->hidDevice())) {
        updateBattery(tk5->battery(), true);
        wifiImage_->setImageName(QString::fromLatin1(kLinkUsbImage));
    }
    if (device->tcpDevice())
        readDirectLiveState(device);
    refreshState();
    // A network camera counts as online only with a connected control connection, any other camera
    // always. This follows refreshState, which may have started a reconnect: going online stops
    // that spin, going offline leaves it turning.
    setIsConnected(network ? device->tcpDevice() && device->tcpDevice()->isConnected() : true);

    // Each call makes another timer, so configure is to run once per row. As a child of the row
    // the timer ends with it; at the default 250 ms the camera is read four times a second.
    auto *timer = new QTimer(this);
    timer->setInterval(env_->stateRefresh);
    connect(timer, &QTimer::timeout, this, &CameraListCellView::refreshState);
    timer->start();
}

// Looks the camera up in the service's list on every call, since other owners may still hold a
// camera that was deleted. The pointer from lock() lives until the end of the expression, so the
// raw pointer stays valid during the search.
EntityPtr CameraListCellView::deviceEntity() const { return listedCamera(env_->connected(), device_.lock().get()); }

// Asks the camera whether it is streaming by itself and stores the answer in it. The camera must
// have a tcpDevice, which both callers check.
void CameraListCellView::readDirectLiveState(const EntityPtr &camera)
{
    std::weak_ptr<devices::QVDeviceEntity> weak = camera;
    QPointer<CameraListCellView> self(this);
    camera->tcpDevice()->sendCameraMessage(kDirectLiveStateCode, {}, [weak, self](const QJsonObject &answer) {
        const EntityPtr camera = weak.lock();
        const QJsonValue state = answer.value(QLatin1String("liveState"));
        // An answer without a boolean liveState leaves the flag as it was rather than counting as
        // stopped.
        if (!camera || !state.isBool())
            return;
        // Written even when the row is gone: reloadData replaces rows while answers are on their
        // way, and the new row reads the flag from the camera.
        camera->baseInfo().setDeviceLiving(state.toBool());
        if (self)
            self->refreshState();
    });
}

// Runs on the timer, when the camera on air changes and after some answers from the camera, so it
// has to bear being repeated. It changes icons and border but not the panels, which follow
// setIsConnected.
void CameraListCellView::refreshState()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return;
    const devices::QVDeviceBaseInfo &info = camera->baseInfo();
    cardImage_->setVisible(info.recordState() != 0);
    livingImage_->setVisible(isConnected_ && info.deviceLiving());
    if (camera->connectType() == devices::QVDeviceEntity::Network) {
        updateBattery(info.battery, info.charge == 1);
        wifiImage_->setImageName(networkLinkImageName(wifiImage_->imageName(), info.ip, info.wiredIP, info.wifiRssi));
    } else if (devices::QVTk5Device *tk5 = devices::QVHidDeviceFactory::covertTk5Device(camera->hidDevice())) {
        updateBattery(tk5->battery(), true);
    }
    updateBorder(camera->chosen());
    // The service asks a camera that announced itself again to reconnect: the row does it once.
    if (camera->connecting()) {
        // Cleared before the reconnect: left set, it would make the next tick, 250 ms later by
        // default, reconnect the camera again.
        camera->setConnecting(false);
        reconnectDevice();
    }
}

// When batteryImageName has no image for the level, the icon shown before stays.
void CameraListCellView::updateBattery(int battery, bool charging)
{
    if (const auto name = batteryImageName(battery, charging))
        powerImage_->setImageName(*name);
}

void CameraListCellView::updateBorder(bool chosen)
{
    bgView_->setBorder(chosen ? uikit::colorFromHexString(kChosenBorder) : QColor(Qt::transparent), 1);
}

// Brings mask, panels and living icon in line with the connection. The flag is stored first
// because refreshState reads it. The camera comes from the weak pointer, not from the service's
// list, so its live flag is cleared even after it left the list.
void CameraListCellView::setIsConnected(bool connected)
{
    isConnected_ = connected;
    const EntityPtr camera = device_.lock();
    if (!connected) {
        if (camera)
            camera->baseInfo().setDeviceLiving(false);
        livingImage_->hide();
        videoOfflieView_->show();
        moveOutputIfOnAir(camera);
    } else {
        videoOfflieView_->hide();
        stopRefreshAnimation();
        livingImage_->setVisible(camera && camera->baseInfo().deviceLiving());
    }
    connectView_->setVisible(connected);
    disconnectView_->setVisible(!connected);
}

// The check against currentDevice leaves the output alone when some other camera goes offline or
// has its screen turned off. nextDeviceChosen takes the same mode number that the controller's
// directorChosen passes; here it is 0.
void CameraListCellView::moveOutputIfOnAir(const EntityPtr &camera)
{
    if (camera && env_->connected().currentDevice() == camera)
        env_->connected().nextDeviceChosen(0);
}

void CameraListCellView::startRefreshAnimation()
{
    if (rotation_->state() != QAbstractAnimation::Running)
        rotation_->start();
}

// Stopping the animation leaves the last turned pixmap in place, so the upright icon is set again.
void CameraListCellView::stopRefreshAnimation()
{
    rotation_->stop();
    refreshImageView_->setImageName(QStringLiteral("device_list_refresh"));
}

bool CameraListCellView::isRefreshing() const { return rotation_->state() == QAbstractAnimation::Running; }

// --- actions -------------------------------------------------------------------------------------

void CameraListCellView::switchScreen()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return;
    // The click has already flipped the switch, so isChecked() is the wanted state: checked means
    // screen off. Turning the screen off on air hands the output on; turning it back on does not
    // fetch the output again.
    camera->setScreenOff(switchBtn_->isChecked());
    if (camera->screenOff())
        moveOutputIfOnAir(camera);
}

// The settings device is set before the dialog opens, because showImageSettings takes no camera
// and works on the one set last. Either hook may be empty, so each is checked on its own.
void CameraListCellView::openImageSettings()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return;
    if (env_->setSettingsDevice)
        env_->setSettingsDevice(camera);
    if (env_->showImageSettings)
        env_->showImageSettings();
}

void CameraListCellView::openCameraSettings()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return;
    if (env_->setSettingsDevice)
        env_->setSettingsDevice(camera);
    if (env_->showCameraSettings)
        env_->showCameraSettings();
}

// The order is a contract: chooseMoreEntry acts on the index, 0 for direct live and 1 for delete,
// and showMoreMenu lists its images in the same order.
QStringList CameraListCellView::moreMenuKeys(bool deviceLiving)
{
    return {deviceLiving ? QStringLiteral("liveStopDirect") : QStringLiteral("liveDirect"), QStringLiteral("baseDelete")};
}

uikit::PopoverView *CameraListCellView::showMoreMenu()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return nullptr;
    const bool living = camera->baseInfo().deviceLiving();
    QStringList titles;
    for (const QString &key : moreMenuKeys(living))
        titles << localized(key);
    const QStringList images{living ? QStringLiteral("device_list_living_sel") : QStringLiteral("device_list_living"),
                             QStringLiteral("device_list_delete")};
    auto *menu = new uikit::PopoverView();
    QPointer<CameraListCellView> self(this);
    menu->show(moreBtn_, titles, images, false, kMenuItemWidth, [self](int index) {
        if (self)
            self->chooseMoreEntry(index);
    });
    // Entry 0, direct live, is disabled while the virtual camera is on. This is set after show(),
    // so reloadData follows to apply it.
    menu->itemsUnableIndex = env_->isVirtualCamera() ? QList<int>{0} : QList<int>{};
    menu->reloadData();
    return menu;
}

void CameraListCellView::chooseMoreEntry(int index)
{
    // Checks the virtual camera again, as it may have been switched on while the menu was open.
    if (index == 0 && !env_->isVirtualCamera())
        switchDirectLive();
    else if (index == 1)
        emit deleteRequested(this);
}

// Decides in a fixed order: a streaming camera is stopped, a running studio live gives a notice, a
// camera in record state 1 leads to a question, and only then does the chooser open. Each case
// returns, so one click has one outcome.
void CameraListCellView::switchDirectLive()
{
    const EntityPtr camera = deviceEntity();
    if (!camera)
        return;
    // A camera that streams by itself is stopped whatever else runs: the guards below keep a
    // second stream from starting, never one from stopping.
    if (camera->baseInfo().deviceLiving()) {
        stopDirectLive(camera);
        return;
    }
    if (env_->globalManager().living()) {
        env_->showToastFail(localized("liveSdRecordNotLiveDirect"));
        return;
    }
    if (camera->baseInfo().recordState() == 1) {
        auto *alert = new uikit::AlertView();
        std::weak_ptr<devices::QVDeviceEntity> weak = camera;
        QPointer<CameraListCellView> self(this);
        alert->completionHandler = [self, weak] {
            if (const EntityPtr camera = weak.lock(); self && camera)
                self->stopSdRecordThenLive(camera);
        };
        alert->show(localized("baseTip"), localized("liveRecordNotDirect"), nullptr, uikit::AlertViewTitleType::nomal,
                    uikit::AlertViewButtonType::nomal);
        lastAlert_ = alert;
        return;
    }
    showLiveChooser(camera);
}

// The handler holds env_ and the camera's name by value, so a failure can still be reported when
// row and camera are gone. The live flag is cleared only on Confirmed, and before refreshState,
// which would otherwise show the old value.
void CameraListCellView::stopDirectLive(const EntityPtr &camera)
{
    // Whatever the camera says, or when it says nothing, it may still be streaming: on a failure
    // it stays marked and its row asks it again.
    std::weak_ptr<devices::QVDeviceEntity> weak = camera;
    QPointer<CameraListCellView> self(this);
    devices::askCamera(camera->tcpDevice(), kStopDirectLiveCode, {}, env_->stopLiveTimeout,
                       [weak, self, env = env_, name = camera->deviceShortName()](devices::CameraAnswer answer) {
                           const EntityPtr camera = weak.lock();
                           if (answer != devices::CameraAnswer::Confirmed) {
                               env->showCameraFailure({name, answer, {}});
                               if (self && camera && camera->tcpDevice() && camera->tcpDevice()->isConnected())
                                   self->readDirectLiveState(camera);
                               return;
                           }
                           if (camera)
                               camera->baseInfo().setDeviceLiving(false);
                           if (self)
                               self->refreshState();
                       });
}

// The loading indicator and the command share one limit, 30000 ms by default, which showLoading
// receives as 30.0 seconds. The command asks for record state 0, and only a confirmed answer leads
// on to the chooser.
void CameraListCellView::stopSdRecordThenLive(const EntityPtr &camera)
{
    env_->showLoading(std::chrono::duration<double>(env_->sdStopLoading).count());
    std::weak_ptr<devices::QVDeviceEntity> weak = camera;
    QPointer<CameraListCellView> self(this);
    devices::askCamera(camera->tcpDevice(), kSdRecordStateCode, QJsonObject{{QStringLiteral("state"), 0}},
                       std::chrono::duration_cast<std::chrono::milliseconds>(env_->sdStopLoading),
                       [weak, self, env = env_, name = camera->deviceShortName()](devices::CameraAnswer answer) {
                           env->hideLoading();
                           if (answer != devices::CameraAnswer::Confirmed) {
                               env->showCameraFailure({name, answer, {}});
                               return;
                           }
                           // Opens the chooser on a later turn of the event loop, after this
                           // handler has returned. Row or camera may go in between, so both are
                           // checked once more.
                           QTimer::singleShot(0, self, [weak, self] {
                               if (const EntityPtr camera = weak.lock(); self && camera)
                                   self->showLiveChooser(camera);
                           });
                       });
}

// The camera is handed over before the chooser is made, since the direct-live editor works on the
// settings device. env_->platforms is dereferenced and must not be null.
void CameraListCellView::showLiveChooser(const EntityPtr &camera)
{
    if (env_->setSettingsDevice)
        env_->setSettingsDevice(camera);
    auto *chooser = new live::LivePlatformListSearchView(*env_->platforms, true);
    auto *alert = new uikit::AlertView();
    alert->autoRemove = false;
    alert->show(localized("liveStream"), QString(), chooser, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    lastAlert_ = alert;
}

void CameraListCellView::reconnectDevice()
{
    startRefreshAnimation();
    if (const EntityPtr camera = deviceEntity())
        camera->reconnect();
}

// --- looks ---------------------------------------------------------------------------------------

QString CameraListCellView::linkImage() const { return wifiImage_->imageName(); }
QString CameraListCellView::batteryImage() const { return powerImage_->imageName(); }
// The shown-state getters use isHidden(), which reports the widget's own flag. isVisible() would
// also need every parent to be on screen, so a row not shown yet would report false throughout.
bool CameraListCellView::cardShown() const { return !cardImage_->isHidden(); }
bool CameraListCellView::livingShown() const { return !livingImage_->isHidden(); }
bool CameraListCellView::offlineMaskShown() const { return !videoOfflieView_->isHidden(); }
bool CameraListCellView::onlinePanelShown() const { return !connectView_->isHidden(); }
QColor CameraListCellView::borderColor() const { return bgView_->borderColor(); }
std::uint64_t CameraListCellView::thumbnailFrames() const { return feed_->framesDrawn(); }

uikit::AlertView *CameraListCellView::lastAlert() const { return lastAlert_.data(); }

} // namespace pravelo::assist
