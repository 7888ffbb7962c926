/*
 * Lets the user choose whether to record locally, on the cameras' cards or both, at which quality,
 * and starts it. The stored settings fill the switches and quality titles; the space rows turn
 * free room and the chosen preset's bitrate into recording time, and too little time turns a
 * switch off without changing the stored choice. The start button is usable while either switch is
 * on. Local room is read again at the start, whereas the camera rows are rebuilt when a card's
 * used space changes on a network connection. options.global must be set, as it is used without a
 * check.
 */
#include "screen/RecorderSettingView.h"

#include "screen/LocalRecordWatch.h"
#include "screen/RecorderSpaceView.h"

#include "devices/QVConnectedService.h"
#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVDeviceEntity.h"
#include "output/jobs/QVGlobalManger.h"
#include "devices/QVTcpDevice.h"
#include "live/LivePlatformChoseView.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewExtensions.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace pravelo::screen {

namespace {

constexpr int kRowHeight = 66;
constexpr int kCameraNameHeight = 45;
constexpr int kSide = 30;

uikit::SettingLanternCell *switchRow(const char *titleKey, QWidget *parent)
{
    auto *row = new uikit::SettingLanternCell(uikit::localized(titleKey), QString(), parent);
    row->setCanSelected(false);
    row->setRowEnabled(false); // only the switch reacts
    row->lineV()->setStyleSheet(QStringLiteral("background: transparent"));
    uikit::CustomButton *button = row->rightBtn();
    button->defaultImage = uikit::appImage(QStringLiteral("setting_switch"));
    button->selectedImage = uikit::appImage(QStringLiteral("setting_switch_sel"));
    button->refreshAppearance();
    row->layoutParts();
    return row;
}

// Changes only what the switch shows and whether it reacts. The stored setting is left alone, so a
// caller that acts on the user's choice stores it itself.
void showSwitch(uikit::SettingLanternCell *row, bool on, bool enabled)
{
    row->rightBtn()->isSelected = on;
    row->rightBtn()->setEnabled(enabled);
    row->rightBtn()->refreshAppearance();
}

} // namespace

RecorderSettingView::RecorderSettingView(Options options, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), options_(std::move(options)),
      recordLocalCell_(switchRow("recordLocal", this)),
      recordQualityCell_(live::LivePlatformChoseView::makeQualityCell(this)), localSpaceCell_(new RecorderSpaceView(this)),
      separator_(uikit::settingSeparator(this)), recordDeviceCell_(switchRow("recordDevice", this)),
      deviceQualityCell_(live::LivePlatformChoseView::makeQualityCell(this)), scrollView_(new QScrollArea(this)),
      camerasView_(new QWidget()), camerasLayout_(new QVBoxLayout(camerasView_)),
      startBtn_(new uikit::CustomButton(QRect(), uikit::localized("recordStart"), Qt::white, Qt::white, QPixmap(),
                                        QPixmap(), this))
{
    // Must be set before setupUI, which already reads the folder's room through it. A caller may
    // hand in its own measure.
    if (!options_.diskSpace)
        options_.diskSpace = &RecorderSettingView::folderDiskSpace;
    // 700 high unless the dialog has less room (it keeps a dialog inside the window): then the
    // camera list gives up height and the start button stays at the bottom.
    setFixedWidth(kWidth);
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUI();
    bindActions();
    // Comes after setupUI because it may build the camera rows at once, into the list prepared
    // there.
    observeCameraSpace();
    refreshStartButton();
}

// The position in this list is the number the settings store, from 0 for the best to 3 for the
// smallest, so the order must not change.
const QStringList &RecorderSettingView::recorderQuality()
{
    static const QStringList names{QStringLiteral("1080p"), QStringLiteral("720p"), QStringLiteral("480p"),
                                   QStringLiteral("360p")};
    return names;
}

std::optional<RecorderSettingView::DiskSpace> RecorderSettingView::folderDiskSpace(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesTotal() < 0 || storage.bytesAvailable() < 0)
        return std::nullopt;
    // Used is what this user cannot fill: with 500 GB in total and 200 GB available it is 300 GB,
    // including any room the system keeps back.
    return DiskSpace{storage.bytesTotal() - storage.bytesAvailable(), storage.bytesTotal()};
}

void RecorderSettingView::setupUI()
{
    output::QVGlobalManger &global = *options_.global;
    const auto qualityName = [](std::uint64_t index) {
        // A stored number past the list shows the last name, so 7 reads 360p. The limit is applied
        // before the cast to int, so that a huge value cannot turn negative.
        return recorderQuality().at(static_cast<int>(std::min<std::uint64_t>(index, recorderQuality().size() - 1)));
    };
    int top = 0;
    recordLocalCell_->setGeometry(0, top, kWidth, kRowHeight);
    showSwitch(recordLocalCell_, global.settings().recordLocal(), true);
    top += kRowHeight;
    recordQualityCell_->setGeometry(0, top, kWidth, kRowHeight);
    recordQualityCell_->rightBtn()->setTitle(qualityName(global.settings().recordLocalQuality()));
    top += kRowHeight;
    localSpaceCell_->setGeometry(0, top, kWidth, kRowHeight);
    // Runs after the switch has taken the stored choice, because too little room turns it off
    // again.
    readLocalRoom();
    top += kRowHeight + 10;
    separator_->setGeometry(0, top, kWidth, 1);
    top += 1;
    recordDeviceCell_->setGeometry(0, top, kWidth, kRowHeight);
    // Hidden until a camera is listed, but the rows still take up their height in top, so nothing
    // moves when they appear.
    recordDeviceCell_->hide();
    top += kRowHeight;
    deviceQualityCell_->setGeometry(0, top, kWidth, kRowHeight);
    deviceQualityCell_->rightBtn()->setTitle(qualityName(global.settings().recordDeviceQuality()));
    deviceQualityCell_->hide();
    top += kRowHeight;

    layoutBottom();
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(true); // as wide as the scroll view and at least as high
    camerasLayout_->setContentsMargins(0, 0, 0, 0);
    camerasLayout_->setSpacing(0);
    camerasLayout_->setAlignment(Qt::AlignTop);
    // The scroll area takes ownership of camerasView_, which was made without a parent. Its layout
    // is already installed, as QScrollArea needs for the content to be seen.
    scrollView_->setWidget(camerasView_);
    uikit::makeTransparent(scrollView_);
    camerasView_->setAttribute(Qt::WA_TranslucentBackground);

    QFont font = startBtn_->font();
    font.setPixelSize(14);
    startBtn_->setFont(font);
    startBtn_->setAlignment(Qt::AlignHCenter);
    startBtn_->cornerRadius = 22;
    startBtn_->defaultBackColor = uikit::colorFromHexString("#3BABF5");
    startBtn_->selectedBackColor = startBtn_->defaultBackColor;
    startBtn_->refreshAppearance();
}

void RecorderSettingView::layoutBottom()
{
    // The quality row keeps its geometry while hidden, so the list starts at 341 either way. In a
    // panel 700 high the list gets 700 - 90 - 341 = 269 pixels and the button starts at 646; under
    // 431 the list shrinks to nothing instead of going negative.
    const int listTop = deviceQualityCell_->geometry().bottom() + 1;
    scrollView_->setGeometry(0, listTop, kWidth, std::max(0, height() - 90 - listTop));
    startBtn_->setGeometry(kSide, height() - 10 - 44, kWidth - 2 * kSide, 44);
}

void RecorderSettingView::resizeEvent(QResizeEvent *event)
{
    uikit::BaseView::resizeEvent(event);
    layoutBottom();
}

void RecorderSettingView::bindActions()
{
    // clicked comes only from a click, not from showSwitch, so showing a state does not run these
    // handlers.
    connect(recordLocalCell_->rightBtn(), &QAbstractButton::clicked, this, [this] { toggleLocal(); });
    connect(recordDeviceCell_->rightBtn(), &QAbstractButton::clicked, this, [this] { toggleDevice(); });
    connect(recordQualityCell_->rightBtn(), &QAbstractButton::clicked, this,
            [this] { showQualityMenu(recordQualityCell_->rightBtn(), &RecorderSettingView::chooseLocalQuality); });
    connect(deviceQualityCell_->rightBtn(), &QAbstractButton::clicked, this,
            [this] { showQualityMenu(deviceQualityCell_->rightBtn(), &RecorderSettingView::chooseDeviceQuality); });
    connect(startBtn_, &QAbstractButton::clicked, this, [this] { startButtonTapped(); });
}

void RecorderSettingView::showQualityMenu(uikit::CustomButton *anchor, void (RecorderSettingView::*choose)(int))
{
    auto *menu = new uikit::PopoverView();
    // One menu serves both qualities; choose says which setter gets the index, and the setters
    // check its range. The guarded pointer covers a menu that outlasts the panel.
    menu->show(anchor, recorderQuality(), {}, false, kQualityMenuWidth,
               [self = QPointer<RecorderSettingView>(this), choose](int index) {
                   if (self)
                       (self->*choose)(index);
               });
}

void RecorderSettingView::observeCameraSpace()
{
    devices::QVConnectedService *service = options_.cameras;
    if (!service)
        return;
    // The connection type is asked at each run, so a signal that arrives after a change of type
    // follows the new one. The service is held as a plain pointer and must outlive the panel.
    const auto rebuild = [this, service] {
        if (service->connectType() == devices::QVDeviceEntity::Network)
            reloadCameras();
    };
    // Queued, so a rebuild runs on the panel's thread after the sender has finished its update,
    // and is dropped if the panel has gone by then.
    for (const devices::EntityPtr &camera : service->connectedDevices())
        if (camera)
            connect(&camera->baseInfo(), &devices::QVDeviceBaseInfo::usedSpaceChanged, this, rebuild,
                    Qt::QueuedConnection);
    // The cards as they are now: one build for all the cameras.
    rebuild();
}

std::optional<std::int64_t> RecorderSettingView::presetBitrate(const QJsonObject &presets, std::uint64_t quality)
{
    const QString key = devices::StudioSettings::qualityKey(quality);
    const QJsonValue value = presets.value(key).toObject().value(QLatin1String(devices::StudioSettings::kVideoBitrate));
    const double bitrate = value.toDouble(0);
    // A missing preset or key gives an undefined value and ends here, as does a bitrate written as
    // text. The negated comparison refuses NaN as well as anything below 1, so callers never get a
    // zero bitrate as a valid one.
    if (!value.isDouble() || !(bitrate >= 1)) {
        PV_LOG_ERROR("recording settings: the {} preset has no usable videoBitrate; its recording time cannot be predicted",
                     key.toStdString());
        return std::nullopt;
    }
    return static_cast<std::int64_t>(bitrate);
}

void RecorderSettingView::readLocalRoom()
{
    output::QVGlobalManger &global = *options_.global;
    // If the read fails, the row keeps its former numbers and the recording time is worked out
    // from those.
    if (const std::optional<DiskSpace> disk = options_.diskSpace(global.settings().recordPath()))
        localSpaceCell_->updateSpace(disk->used, disk->total);
    else
        PV_LOG_WARN("recording settings: the room of the recording folder cannot be read");
    refreshLocalSpace();
}

// Works from the room the space row already holds and does not ask the disk, so it is enough after
// a change of quality; readLocalRoom is the way to get fresh numbers.
void RecorderSettingView::refreshLocalSpace()
{
    output::QVGlobalManger &global = *options_.global;
    const std::optional<std::int64_t> bitrate = presetBitrate(global.settings().liveStreamInfo(), global.settings().recordLocalQuality());
    const bool enough = localSpaceCell_->updateRecordTime(bitrate.value_or(0));
    // Cleared first, so that an unusable bitrate leaves 0 and not the time of the quality chosen
    // before.
    localRecordRestTime_ = 0;
    if (bitrate)
        localRecordRestTime_ = RecorderSpaceView::recordSeconds(localSpaceCell_->used(), localSpaceCell_->total(), *bitrate)
                                   .value_or(0);
    if (!enough)
        showSwitch(recordLocalCell_, false, false); // display only: the stored choice stays
    else
        recordLocalCell_->rightBtn()->setEnabled(true);
    refreshStartButton();
}

void RecorderSettingView::reloadCameras()
{
    // takeAt hands over only the layout item; its widget still belongs to camerasView_. Both have
    // to be released, or the old rows would stay visible under the new ones.
    while (QLayoutItem *item = camerasLayout_->takeAt(0)) {
        if (QWidget *row = item->widget())
            row->deleteLater();
        delete item;
    }
    // These entries point to the space rows just given up for deletion, so they must go before
    // anything walks the list.
    cameraRows_.clear();
    devices::QVConnectedService *service = options_.cameras;
    const std::vector<devices::EntityPtr> cameras = service ? service->connectedDevices() : std::vector<devices::EntityPtr>{};
    if (!cameras.empty()) {
        // Shows the stored choice first; refreshCameraSpace below turns it off again if no card
        // has room.
        showSwitch(recordDeviceCell_, options_.global->settings().recordDevice(), true);
        recordDeviceCell_->show();
        deviceQualityCell_->show();
    }
    for (const devices::EntityPtr &camera : cameras) {
        if (!camera)
            continue;
        auto *name = new uikit::SettingLanternCell(camera->deviceShortName(), QString(), camerasView_);
        name->iconLabel()->defaultImage = uikit::appImage(QStringLiteral("setting_camera_icon"));
        name->iconLabel()->refreshAppearance();
        name->setCanSelected(false);
        name->setEnabled(false);
        name->setFixedHeight(kCameraNameHeight);
        // A settings row asks for a settings page's width; here it takes the list's, so neither it
        // nor the camera's room below it runs past the panel's edge.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        camerasLayout_->addWidget(name);
        auto *space = new RecorderSpaceView(camerasView_);
        space->setFixedHeight(kRowHeight);
        space->updateSpace(camera->baseInfo().usedSpace, camera->baseInfo().totalSpace);
        camerasLayout_->addWidget(space);
        // The row does not keep the camera alive: refreshCameraSpace has to lock it and skips one
        // that has gone.
        cameraRows_.push_back({camera, space});
    }
    // Gives the content the height of its new rows before the bar's maximum is read, so that the
    // list ends scrolled to the last camera.
    camerasView_->adjustSize();
    scrollView_->verticalScrollBar()->setValue(scrollView_->verticalScrollBar()->maximum());
    refreshCameraSpace(true);
    // Has to follow refreshCameraSpace, which enables the switch as soon as one card has room and
    // would undo this.
    if (service && service->haveDeviceLiving()) {
        // A camera streaming live on its own cannot record to its card meanwhile.
        showSwitch(recordDeviceCell_, false, false);
        deviceQualityCell_->rightBtn()->setEnabled(false);
    }
}

// Works out each card's recording time at the stored quality, marks each camera with whether it
// can record, and sends it the preset on request. One card with room is enough to keep the common
// switch usable: with one full and one empty card it stays enabled, and only the full one is
// marked as unable.
void RecorderSettingView::refreshCameraSpace(bool sendToCameras)
{
    output::QVGlobalManger &global = *options_.global;
    const std::uint64_t quality = global.settings().recordDeviceQuality();
    const QJsonObject presets = global.settings().recordStreamInfo();
    const QJsonObject preset = presets.value(devices::StudioSettings::qualityKey(quality)).toObject();
    const std::optional<std::int64_t> bitrate = presetBitrate(presets, quality);
    bool anyCanRecord = false;
    for (const CameraRow &row : cameraRows_) {
        const devices::EntityPtr camera = row.camera.lock();
        if (!camera)
            continue; // gone since the rebuild: nothing to send, nothing to mark
        // An empty preset is not sent, but the row below is still updated, with a bitrate of 0.
        if (sendToCameras && !preset.isEmpty())
            if (devices::QVTcpDevice *session = camera->tcpDevice())
                session->sendMessage(6, kSetRecordResolution, preset);
        // Called outside the || below, which would skip the remaining rows once one card has room.
        const bool canRecord = row.space->updateRecordTime(bitrate.value_or(0));
        camera->baseInfo().canRecord = canRecord;
        anyCanRecord = anyCanRecord || canRecord;
    }
    if (anyCanRecord)
        recordDeviceCell_->rightBtn()->setEnabled(true);
    else
        showSwitch(recordDeviceCell_, false, false);
    refreshStartButton();
}

void RecorderSettingView::refreshStartButton() { startBtn_->setEnabled(localSwitchOn() || deviceSwitchOn()); }

bool RecorderSettingView::localSwitchOn() const { return recordLocalCell_->rightBtn()->isSelected; }

bool RecorderSettingView::deviceSwitchOn() const
{
    // isHidden tells whether the row itself was hidden. isVisible would also be false while the
    // dialog is not on screen yet, and the start button would then ignore a switch that is on.
    return !recordDeviceCell_->isHidden() && recordDeviceCell_->rightBtn()->isSelected;
}

// In the order of the rows on screen. The pointers are good only until the next reloadCameras,
// which deletes the views.
std::vector<RecorderSpaceView *> RecorderSettingView::cameraSpaceViews() const
{
    std::vector<RecorderSpaceView *> views;
    for (const CameraRow &row : cameraRows_)
        views.push_back(row.space);
    return views;
}

void RecorderSettingView::chooseLocalQuality(int index)
{
    if (index < 0 || index >= recorderQuality().size())
        return;
    // With 720p pulled, which is 1, index 0 is refused and 1 to 3 are taken. A refusal leaves both
    // the title and the stored quality as they were.
    if (static_cast<std::uint64_t>(index) < options_.global->settings().pullQuality()) {
        // Better than what the cameras deliver: the recording could only be scaled up.
        auto *alert = new uikit::AlertView();
        alert->completionHandler = [] {};
        alert->show(uikit::localized("baseTip"), uikit::localized("recordQualityNoSelect"), nullptr,
                    uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal);
        return;
    }
    recordQualityCell_->rightBtn()->setTitle(recorderQuality().at(index));
    options_.global->settings().setRecordLocalQuality(static_cast<std::uint64_t>(index));
    refreshLocalSpace();
}

void RecorderSettingView::chooseDeviceQuality(int index)
{
    if (index < 0 || index >= recorderQuality().size())
        return;
    deviceQualityCell_->rightBtn()->setTitle(recorderQuality().at(index));
    // Choosing the same quality again stops here, so the cameras are not sent their preset a
    // second time.
    if (static_cast<std::uint64_t>(index) == options_.global->settings().recordDeviceQuality())
        return;
    // Stored before the refresh, which reads the quality back from the settings to pick the
    // preset.
    options_.global->settings().setRecordDeviceQuality(static_cast<std::uint64_t>(index));
    refreshCameraSpace(true);
}

void RecorderSettingView::toggleLocal()
{
    uikit::CustomButton *button = recordLocalCell_->rightBtn();
    // showSwitch flips isSelected on this same button, so the next line stores the new state. The
    // enabled state is passed through unchanged.
    showSwitch(recordLocalCell_, !button->isSelected, button->isEnabled());
    options_.global->settings().setRecordLocal(button->isSelected);
    refreshStartButton();
}

void RecorderSettingView::toggleDevice()
{
    uikit::CustomButton *button = recordDeviceCell_->rightBtn();
    showSwitch(recordDeviceCell_, !button->isSelected, button->isEnabled());
    // Only stores the choice; the cameras are told to record when the start button is tapped.
    options_.global->settings().setRecordDevice(button->isSelected);
    refreshStartButton();
}

void RecorderSettingView::startButtonTapped()
{
    output::QVGlobalManger &global = *options_.global;
    // The folder may have filled since the panel opened: a local recording starts only when the
    // room it has now lasts past the stop margin, or the watch would stop it at once. Too little
    // room turns the switch off, and the panel shows why.
    if (localSwitchOn())
        readLocalRoom();
    // Asks the switch again, because the read above may have turned it off. The margin is checked
    // as well, since a time above zero can still be too short. Only the local recording is held
    // back by this; the cards start regardless.
    const bool local = localSwitchOn() && devices::QVDeviceBaseInfo::leavesRoomToRecord(localRecordRestTime_);
    const bool cards = deviceSwitchOn();
    if (local) {
        global.startRecording();
        // The watch gets the time just worked out from the fresh reading, and begins once the
        // recording was asked to start.
        LocalRecordWatch::begin(global, localRecordRestTime_, options_.secondLength);
        // With the local recording alone there is no answer to wait for. When cards record too,
        // the panel stays open until they report.
        if (!cards)
            uikit::AlertView::dismissAlert(this);
    }
    // The answer may come after the panel was closed, hence the guarded pointer. If the cards did
    // not start, the panel stays open, even when the local recording is already running.
    if (cards)
        global.startDevicesRecording([self = QPointer<RecorderSettingView>(this)](bool started) {
            if (started && self)
                uikit::AlertView::dismissAlert(self);
        });
}

} // namespace pravelo::screen
