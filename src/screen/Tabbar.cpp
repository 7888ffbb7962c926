/*
 * Builds a bar of seven buttons, passes their presses to the output, recording and live services,
 * and redraws the buttons from what those services report. One index from 0 to 6 ties a button's
 * title key, guide step, tag and pointer together, so the tables and buttonWithTag must keep the
 * same order. A press on record or live does not move the button's clock: it ends in a dialog or a
 * call, and the clock follows the change signals connected in observe. A null service only turns
 * its own part off.
 */
#include "screen/Tabbar.h"

#include "screen/RecordSaveToast.h"
#include "screen/TimerButton.h"

#include "devices/QVConnectedService.h"
#include "devices/QVDeviceEntity.h"
#include "output/jobs/QVGlobalManger.h"
#include "devices/QVTcpDevice.h"
#include "output/hub/MediaOutputService.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"
#include "uikit/ViewUtility.h"

#include <QEvent>
#include <QPainter>
#include <QJsonObject>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>

#include <algorithm>

namespace pravelo::screen {

using uikit::localized;

namespace {

// Counts the tabs without the live button, which takes the next index. Valid indexes therefore run
// from 0 to 6, both included, and the tables below hold seven entries.
constexpr int kTabCount = 6;
constexpr int kFontPixels = 12;
constexpr int kImagePadding = 5;
constexpr int kLiveCornerRadius = 20;
constexpr double kDisabledOpacity = 0.35;

const char *const kTitleKeys[] = {"micSound", "centerAutoDirect", "centerOpenDir", "camSetStorage",
                                  "virtualCamera", "record", "centerStartLive"};
// The first-run guide's step of each tab; -1: not guided.
constexpr int kGuideSteps[] = {6, 5, 4, 3, -1, 2, 1};

// Paints the image at reduced opacity into a transparent copy of the same pixel size. A null image
// comes back as it is, since a painter cannot work on a null pixmap.
QPixmap faded(const QPixmap &image)
{
    if (image.isNull())
        return image;
    QPixmap out(image.size());
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(kDisabledOpacity);
    painter.drawPixmap(0, 0, image);
    return out;
}

// The image a tab shows: its on image while on (when it has one), faded while disabled.
void showTabImage(uikit::RectButton *button)
{
    const QPixmap on = button->property("onImage").value<QPixmap>();
    QPixmap image = (button->isChecked() && !on.isNull()) ? on : button->property("offImage").value<QPixmap>();
    if (!button->isEnabled())
        image = faded(image);
    button->setIcon(QIcon(image));
    // The size in logical units: a 48 pixel image at ratio 2 gives a 24 unit icon, not one twice
    // as large.
    button->setIconSize(image.deviceIndependentSize().toSize());
}

QFont tabFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(kFontPixels);
    return font;
}

} // namespace

const char *Tabbar::titleKey(int index)
{
    return (index >= 0 && index <= kTabCount) ? kTitleKeys[index] : "";
}

// The buttons come first because observe may start a clock at once, and the later steps use the
// button pointers. retitle checks for a running clock, so one that observe has started is not
// overwritten with its caption.
Tabbar::Tabbar(TabbarServices services, QWidget *parent)
    : BaseView(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("tabbar"));
    setFixedHeight(kHeight);
    buildButtons();
    observe();
    refreshEnabled();
    retitle();
    layoutButtons();
}

// Makes one tab whose two images are kept in dynamic properties, so showTabImage can choose again
// whenever the checked or enabled state changes. A null onImage is stored as a null pixmap, and
// the tab then keeps its off image even when checked.
uikit::RectButton *Tabbar::makeRectButton(int index, const char *image, const char *onImage)
{
    auto *button = new uikit::RectButton(QRect(), this);
    button->setImageAbove(true);
    button->setVerticalImagePadding(kImagePadding);
    button->setFont(tabFont(button));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::white);
    // Alpha 90 of 255 is about 0.35, so the disabled title fades as much as the image does through
    // kDisabledOpacity.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    button->setPalette(palette);
    button->setProperty("offImage", QVariant::fromValue(uikit::appImage(QString::fromLatin1(image))));
    button->setProperty("onImage", QVariant::fromValue(onImage ? uikit::appImage(QString::fromLatin1(onImage)) : QPixmap()));
    button->setProperty("tag", kTagBase + index);
    showTabImage(button);
    connect(button, &QAbstractButton::toggled, this, [button] { showTabImage(button); });
    return button;
}

void Tabbar::buildButtons()
{
    // Live: the wide button at the right end, a clock on red while live.
    live_ = new TimerButton(localized(kTitleKeys[6]), Qt::white, Qt::white, QPixmap(), QPixmap(), QRect(), this);
    live_->defaultImage = uikit::appImage(QStringLiteral("home_live"));
    live_->setAlignment(Qt::AlignCenter);
    live_->setProperty("tag", kLiveTag);
    live_->setFixedSize(kLiveWidth, kLiveHeight);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(0, 0, kLiveWidth, kLiveHeight), kLiveCornerRadius, kLiveCornerRadius);
    live_->setMask(QRegion(pill.toFillPolygon().toPolygon()));
    live_->stop(true); // the idle look
    connect(live_, &QAbstractButton::clicked, this, [this] {
        // After the press has finished, as the click handling expects.
        QMetaObject::invokeMethod(this, &Tabbar::liveAction, Qt::QueuedConnection);
    });

    sound_ = makeRectButton(0, "home_tab_sound", "home_tab_sound_sel");
    connect(sound_, &QAbstractButton::clicked, this, &Tabbar::toggleSound);

    // Not a RectButton: it keeps its state in isSelected rather than in Qt's checked flag, so
    // toggleDirector flips it by hand and refreshEnabled leaves it out.
    direct_ = new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this);
    direct_->setAlignment(Qt::AlignCenter);
    direct_->setImagePosition(uikit::CustomButton::ImagePosition::above);
    direct_->defaultImage = uikit::appImage(QStringLiteral("home_tab_switch"));
    direct_->selectedImage = uikit::appImage(QStringLiteral("home_tab_switch_sel"));
    direct_->defaultTitleColor = Qt::white;
    direct_->selectedTitleColor = uikit::colorFromHexString(QStringLiteral("#43637C"));
    direct_->setFont(tabFont(direct_));
    direct_->setProperty("tag", kTagBase + 1);
    direct_->refreshAppearance();
    connect(direct_, &QAbstractButton::clicked, this, &Tabbar::toggleDirector);

    album_ = makeRectButton(2, "home_tab_album", nullptr);
    album_->setCheckable(false);
    connect(album_, &QAbstractButton::clicked, this, [this] { call(2); });
    card_ = makeRectButton(3, "home_tab_card", nullptr);
    card_->setCheckable(false);
    connect(card_, &QAbstractButton::clicked, this, [this] { call(3); });
    virtualCamera_ = makeRectButton(4, "home_tab_virtual_camera", "home_tab_virtual_camera_sel");
    virtualCamera_->setChecked(false);
    connect(virtualCamera_, &QAbstractButton::clicked, this, &Tabbar::toggleVirtualCamera);

    record_ = new TimerButton(localized(kTitleKeys[5]), Qt::white, QColor(Qt::red), QPixmap(), QPixmap(), QRect(), this);
    record_->defaultImage = uikit::appImage(QStringLiteral("home_tab_record"));
    record_->selectedImage = uikit::appImage(QStringLiteral("home_tab_recording"));
    record_->setImagePosition(uikit::CustomButton::ImagePosition::above);
    record_->setAlignment(Qt::AlignCenter);
    record_->setFont(tabFont(record_));
    record_->setProperty("tag", kTagBase + 5);
    record_->refreshAppearance();
    record_->onTimerUpdate = [this](std::int64_t seconds) { recordTick(seconds); };
    connect(record_, &QAbstractButton::clicked, this, &Tabbar::recordAction);

    // Runs up to and including the live button: index 6 registers tag 16 as step 1, index 0
    // registers tag 10 as step 6, and the virtual camera's -1 is skipped. All seven buttons must
    // exist by now, as buttonWithTag reads the member pointers.
    if (uikit::NewUserGuideManger *guide = services_.guide)
        for (int index = 0; index <= kTabCount; ++index)
            if (kGuideSteps[index] >= 0)
                guide->registerControl(kGuideSteps[index], buttonWithTag(kTagBase + index));
}

QWidget *Tabbar::buttonWithTag(int tag) const
{
    QWidget *const buttons[] = {sound_, direct_, album_, card_, virtualCamera_, record_, live_};
    const int index = tag - kTagBase;
    return (index >= 0 && index <= kTabCount) ? buttons[index] : nullptr;
}

void Tabbar::observe()
{
    if (devices::QVConnectedService *cameras = services_.cameras) {
        connect(cameras, &devices::QVConnectedService::connectTypeChanged, this, &Tabbar::refreshEnabled);
        connect(cameras, &devices::QVConnectedService::connectedServiceDeviceChangedNotification, this,
                &Tabbar::refreshEnabled);
        connect(cameras, &devices::QVConnectedService::connectedServiceDeviceRemoveNotification, this,
                &Tabbar::refreshEnabled);
    }
    if (output::MediaOutputService *hub = services_.output)
        connect(hub, &output::MediaOutputService::isVirtualCameraChanged, this, &Tabbar::refreshEnabled);
    if (output::QVGlobalManger *global = services_.global) {
        connect(global, &output::QVGlobalManger::livingChanged, this, &Tabbar::livingStateChanged);
        connect(global, &output::QVGlobalManger::recordingChanged, this, &Tabbar::recordingStateChanged);
        // What runs already shows; the cameras were told when it started.
        if (global->living())
            live_->start(true);
        if (global->recording())
            recordingStateChanged(true);
    }
}

// Derives the states from the services' present values and takes nothing from the signal, so
// repeated calls end in the same result. Without a camera service both camera tabs are disabled;
// without an output the virtual camera counts as off.
void Tabbar::refreshEnabled()
{
    const devices::QVConnectedService *cameras = services_.cameras;
    card_->setEnabled(cameras && cameras->connectType() == devices::QVDeviceEntity::Network);
    virtualCamera_->setEnabled(cameras && cameras->currentDevice() != nullptr);
    const bool virtualCameraOn = services_.output && services_.output->isVirtualCamera();
    sound_->setEnabled(!virtualCameraOn);
    live_->setEnabled(!virtualCameraOn);
    // setEnabled does not emit toggled, so the faded or full image has to be chosen again here.
    for (uikit::RectButton *button : {sound_, album_, card_, virtualCamera_})
        showTabImage(button);
}

void Tabbar::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    layoutButtons();
}

void Tabbar::layoutButtons()
{
    live_->move(width() - kLiveRightInset - kLiveWidth, (height() - kLiveHeight) / 2);
    // The six tabs share the room left of the live button.
    const int room = std::max(0, live_->x());
    // Both edges come from the same rounded formula, so neighbours meet without gaps and the last
    // tab ends exactly at the live button. With a bar 1000 wide the room is 808: tab 0 spans 0 to
    // 134, tab 1 134 to 269 and tab 5 673 to 808.
    for (int index = 0; index < kTabCount; ++index) {
        const int left = room * index / kTabCount;
        buttonWithTag(kTagBase + index)->setGeometry(left, 0, room * (index + 1) / kTabCount - left, height());
    }
}

void Tabbar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retitle();
    BaseView::changeEvent(event);
}

void Tabbar::retitle()
{
    // The tag leads back to the key: card_ has tag 13, so index 3 and camSetStorage.
    for (uikit::RectButton *button : {sound_, album_, card_, virtualCamera_})
        button->setText(localized(kTitleKeys[button->property("tag").toInt() - kTagBase]));
    direct_->setTitle(localized(kTitleKeys[1]));
    // A running clock keeps its time; the new caption shows at its stop.
    for (TimerButton *clock : {record_, live_}) {
        const QString caption = localized(kTitleKeys[clock->property("tag").toInt() - kTagBase]);
        clock->setOriginTitle(caption);
        if (!clock->running())
            clock->setTitle(caption);
    }
}

void Tabbar::call(int index)
{
    if (block)
        block(index);
}

// clicked comes after the checked flag has flipped, so isChecked is already the new state:
// switching on reads true and sets volume 0. The handler is called even without an output service.
void Tabbar::toggleSound()
{
    // On mutes the playback on this computer.
    if (services_.output)
        services_.output->setVolume(sound_->isChecked() ? 0.0f : 1.0f);
    call(0);
}

void Tabbar::toggleDirector()
{
    direct_->isSelected = !direct_->isSelected;
    direct_->refreshAppearance();
    if (services_.global)
        services_.global->settings().setDirectorOpen(direct_->isSelected);
    uikit::ViewUtility::showToastSuccess(localized(direct_->isSelected ? "centerAutoDirectOpen" : "centerAutoDirectClose"));
}

// The first of two slots on this button's click: the output is switched here, before the owner's
// slot, connected later, deals with the installation.
void Tabbar::toggleVirtualCamera()
{
    if (services_.output)
        services_.output->setIsVirtualCamera(virtualCamera_->isChecked());
    call(4);
}

// setChecked emits toggled but not clicked, so neither toggleVirtualCamera nor the owner's slot
// runs. The output therefore has to be switched here, and no second install attempt begins. The
// closing refreshEnabled brings sound and live back without waiting for a change signal.
void Tabbar::turnVirtualCameraOff()
{
    virtualCamera_->setChecked(false);
    if (services_.output)
        services_.output->setIsVirtualCamera(false);
    refreshEnabled();
}

// The clock changes before the camera service is looked at, so the button follows the state even
// without one. A null entry or a camera without a TCP session is passed over.
void Tabbar::livingStateChanged(bool living)
{
    if (living)
        live_->start(true);
    else
        live_->stop(true);
    if (!services_.cameras)
        return;
    // Every network camera hears it; USB cameras have no control connection.
    for (const devices::EntityPtr &camera : services_.cameras->connectedDevices())
        if (devices::QVTcpDevice *session = camera ? camera->tcpDevice() : nullptr)
            session->sendMessage(devices::QVTcpDevice::kCameraMessageType, kSetLiveState,
                                 QJsonObject{{QStringLiteral("liveState"), living}});
}

void Tabbar::recordingStateChanged(bool recording)
{
    record_->isSelected = recording;
    record_->refreshAppearance();
    if (recording)
        record_->start(false);
    else
        record_->stop(false);
}

// Called with the record clock's seconds. The file length is read from the settings on each call,
// so a changed length counts from the next update on.
void Tabbar::recordTick(std::int64_t seconds)
{
    output::QVGlobalManger *global = services_.global;
    // Only the running local recording is cut, on the thread where it is started and stopped.
    if (global && global->recording() && output::QVGlobalManger::recordSplitDue(seconds, global->settings().recordFileTime()))
        global->continueRecording();
}

void Tabbar::stopRecordingConfirmed()
{
    output::QVGlobalManger *global = services_.global;
    if (!global)
        return;
    // Both values are taken before the stop, as recording() could not tell afterwards whether a
    // local recording had run. The callback holds copies and not the bar, so the banner does not
    // depend on the bar still being there.
    const bool localRan = global->recording();
    const QString folder = global->settings().recordPath();
    global->stopRecording([localRan, folder] {
        if (localRan)
            (new RecordSaveToast())->show(folder);
    });
}

// Only opens a dialog: the settings when neither the computer nor a camera records, otherwise a
// question whose handler leads to stopRecordingConfirmed. No recording is started here.
void Tabbar::recordAction()
{
    output::QVGlobalManger *global = services_.global;
    if (!global)
        return;
    const bool cardRecording = services_.cameras && services_.cameras->haveDeviceRecording();
    if (!global->recording() && !cardRecording) {
        if (services_.showRecorderSetting)
            services_.showRecorderSetting();
        return;
    }
    auto *alert = new uikit::AlertView();
    QPointer<Tabbar> self(this);
    alert->completionHandler = [self] {
        if (self)
            self->stopRecordingConfirmed();
    };
    alert->show(localized("baseTip"), localized("centerRecordStopAsk"), nullptr, uikit::AlertViewTitleType::nomal,
                uikit::AlertViewButtonType::nomal);
}

// Has three ways out: with nothing live the press goes to the owner as 16; live without recordings
// asks a plain question; live with a recording, local or on a camera, adds a check box. The stop
// itself waits for the alert's handler, and the live button changes through livingStateChanged.
void Tabbar::liveAction()
{
    output::QVGlobalManger *global = services_.global;
    if (!global || !global->living()) {
        call(kLiveTag);
        return;
    }
    const bool anyRecording = global->recording() || (services_.cameras && services_.cameras->haveDeviceRecording());
    auto *alert = new uikit::AlertView();
    QPointer<Tabbar> self(this);
    if (!anyRecording) {
        alert->completionHandler = [self] {
            if (self && self->services_.global)
                self->services_.global->stopLiving();
        };
        alert->show(localized("liveStopLiveStreaming"), localized("liveWhetherStopLive"), nullptr,
                    uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal);
        return;
    }
    // Whether the recordings stop too: a check box, on at first.
    auto *content = new QWidget();
    content->setFixedSize(280, 60);
    auto *check = new uikit::CustomButton(QRect(0, 0, 280, 20), localized("liveStopLiveAndRecord"), Qt::white, Qt::white,
                                          uikit::appImage(QStringLiteral("setting_single_chose")),
                                          uikit::appImage(QStringLiteral("more_feedback_chose")), content);
    check->setObjectName(QStringLiteral("stopRecordingToo"));
    check->setAlignment(Qt::AlignCenter);
    check->isSelected = true;
    check->refreshAppearance();
    connect(check, &QAbstractButton::clicked, check, [check] {
        check->isSelected = !check->isSelected;
        check->refreshAppearance();
    });
    // The box is a child of content, which is handed to the alert. If it is already gone when the
    // handler runs, box is null and the recordings go on.
    QPointer<uikit::CustomButton> box(check);
    alert->completionHandler = [self, box] {
        if (!self || !self->services_.global)
            return;
        const bool stopRecording = box && box->isSelected;
        self->services_.global->stopLiving();
        if (stopRecording)
            self->stopRecordingConfirmed();
    };
    alert->show(localized("liveStopLiveStreaming"), QString(), content, uikit::AlertViewTitleType::nomal,
                uikit::AlertViewButtonType::nomal);
}

} // namespace pravelo::screen
