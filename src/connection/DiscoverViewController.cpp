/*
 * Lists the found cameras and carries out what a click on a row asks for: connect, disconnect, set
 * up Wi-Fi or use USB. Notices from the discovery, connected-device and USB services end in
 * reloadDevices(), which throws the rows away and builds new ones from discovery's list, so
 * nothing lasting may be kept in a row. A camera that wants a password goes from
 * showPasswordPanel() through passwordAnswered() to storeAccessPassword(). Dialogs and device
 * answers can outlast the screen or a row, so their callbacks hold QPointers and test them before
 * use.
 */
#include "connection/DiscoverViewController.h"

#include "connection/ConnectFailureText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

#include "connection/ConnectionLooks.h"
#include "devices/DeviceServices.h"
#include "connection/DiscoverCellView.h"
#include "connection/MediaPermissions.h"
#include "connection/PasswordView.h"
#include "connection/WiFiTool.h"
#include "devices/QVConnectedService.h"
#include "devices/QVDiscoverService.h"
#include "devices/StudioSettings.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTcpDevice.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUsbDeviceManager.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewUtility.h"

namespace pravelo::connection {

using namespace pravelo::devices;
using namespace pravelo::uikit;

namespace {

constexpr const char *kBackground = "#0A171F";
// The "code" in a password answer that means accepted; any other whole number is a refusal.
constexpr int kCodeAccepted = 32;
// The timer's object name. showPasswordPanel() sets it and passwordAnswered() finds the timer by
// it among the panel's children, so each panel has its own limit.
constexpr const char *kAnswerLimitName = "passwordAnswerLimit";

// Two texts as one title: written together, as in languages without spaces, unless both meet
// with Latin letters ("Please enter" + "Password").
QString joinedTitle(const QString &first, const QString &second)
{
    // Letters below U+0250 are the basic and extended Latin ones. A Chinese character, a digit or
    // a punctuation mark fails, and the texts are then joined without a space.
    const auto latinLetter = [](QChar c) { return c.isLetter() && c.unicode() < 0x0250; };
    // The empty tests come first because back() and front() need at least one character.
    if (!first.isEmpty() && !second.isEmpty() && latinLetter(first.back()) && latinLetter(second.front()))
        return first + QLatin1Char(' ') + second;
    return first + second;
}

} // namespace

DiscoverOptions DiscoverOptions::studio(StudioSettings &settings, DeviceServices &devices)
{
    DiscoverOptions options;
    options.connectedService = &devices.cameras();
    options.wifi = WiFiListOptions::studio(settings, devices);
    options.permissions = std::make_shared<SystemMediaPermissions>(settings.store());
    return options;
}

DiscoverViewController::DiscoverViewController(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options))
{
    // Built before the services are connected, because their notices reach into the title and the
    // row layout made here.
    buildView();
    if (QVDiscoverService *discover = options_.wifi.discoverService)
        connect(discover, &QVDiscoverService::deviceFoundNotification, this, &DiscoverViewController::reloadDevices);
    if (QVConnectedService *connected = options_.connectedService) {
        connect(connected, &QVConnectedService::connectedServiceDeviceAddNotification, this,
                &DiscoverViewController::reloadDevices);
        // The reload waits a moment after a removal. The timer is bound to this screen, so it
        // lapses if the screen goes first.
        connect(connected, &QVConnectedService::connectedServiceDeviceRemoveNotification, this,
                [this] { QTimer::singleShot(options_.removedReloadDelay, this, &DiscoverViewController::reloadDevices); });
        connect(connected, &QVConnectedService::tcpDeviceConnectBeforeCheck, this,
                &DiscoverViewController::showPasswordPanel);
        // A failed connect never leaves its row "Connecting…": it offers to connect again, and
        // the user reads why it failed.
        connect(connected, &QVConnectedService::connectedServiceDeviceConnectFailedNotification, this,
                [this](const QString &deviceName, const devices::QVTcpError &error) {
                    // The reload comes before the message, so the new rows stand when the user
                    // reads it. The error gives two texts, one for the user and one for the log.
                    reloadDevices();
                    ViewUtility::showFailure(QString(L10n::connectCameraFailed.text()).replace(QStringLiteral("%1"), deviceName),
                                             connectFailureText(error, FailurePlace::SearchList), error.logText());
                });
    }
    if (QVUsbDeviceManager *usb = options_.wifi.usbManager) {
        // The saved-network prompt sends its settings through the camera's HID device, so it is
        // closed when a USB device is pulled out. The list follows after the same delay as for a
        // removed camera.
        connect(usb, &QVUsbDeviceManager::usbDeviceRemoveNotification, this, [this] {
            if (directlyAlert_)
                directlyAlert_->dismiss();
            QTimer::singleShot(options_.removedReloadDelay, this, &DiscoverViewController::reloadDevices);
        });
    }
}

DiscoverViewController::~DiscoverViewController() = default;

void DiscoverViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the screen is shown again, but only the first one loads the
    // list. Setting the flag before the call matters, since reloadDevices() returns while it is
    // false.
    if (!appeared_) {
        appeared_ = true;
        reloadDevices();
    }
}

void DiscoverViewController::buildView()
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colorFromHexString(kBackground));
    setPalette(palette);
    constexpr int margin = 24;
    titleLabel_ = displayLabel(this, 16, Qt::white);
    titleLabel_->setGeometry(margin, 8, kWidth - 2 * margin, 42);
    tipLabel_ = displayLabel(this, 12, greyOf(160), L10n::connectDeviceTip.text());
    tipLabel_->setGeometry(margin, 50, kWidth - 2 * margin, 20);
    // The title takes 8 to 50 and the tip 50 to 70; the list starts at 78, 8 below them, and fills
    // the rest.
    rowsLayout_ = makeRowsTable(this, QRect(0, 78, kWidth, kHeight - 78), colorFromHexString(kBackground), &tableView_);
}

void DiscoverViewController::updateTitle(int count)
{
    // The title depends on nothing but the count, so an unchanged count leaves it alone.
    if (count == deviceCount_)
        return;
    deviceCount_ = count;
    // The spaces belong to the number and are highlighted with it: a count of 12 makes a run of
    // four characters.
    const QString number = QStringLiteral(" %1 ").arg(count);
    const QString text = L10n::connectFoundsTitle.text(count);
    // Without a place for the number in the translation there is nothing to fill in or highlight,
    // so the title stays as it is.
    if (!text.contains(QStringLiteral("%1")))
        return;
    const QString title = QString(text).replace(QStringLiteral("%1"), number);
    titleLabel_->setText(title);
    // The count stands out on the buttons' gradient.
    static const QBrush countBackground(
        uikit::gradientImage({QColor(0x5B, 0x81, 0xFF), QColor(0x84, 0xCC, 0xE6)}, QSizeF(30, 30), 270));
    // The run is found by searching the finished title, so a translation may put the number
    // anywhere in it.
    titleLabel_->setHighlight(static_cast<int>(title.indexOf(number)), static_cast<int>(number.size()), countBackground);
}

void DiscoverViewController::reloadDevices()
{
    // Services can report before the screen was ever shown; the first show event then reads the
    // list as it is at that time.
    if (!appeared_)
        return;
    QVDiscoverService *discover = options_.wifi.discoverService;
    // A listed camera goes offline or comes back without a list change: the rows read its state now.
    if (discover)
        discover->refreshConnectStates();
    const QList<QVDiscoverModel> found = discover ? discover->discoverDevices() : QList<QVDiscoverModel>();
    // Only a screen inside a dialog closes itself; without one an empty list is simply shown.
    // `closing_` is set first, so a reload set off by the closing does not start a second one.
    if (found.isEmpty() && superView && !closing_) {
        // Nothing left to show: close this screen (and with it the search dialog), search anew.
        closing_ = true;
        // The close handler may delete the dialog, so the pointer is tested again before
        // dismiss().
        QPointer<AlertView> dialog = superView;
        if (dialog->closeHandler)
            dialog->closeHandler();
        if (dialog)
            dialog->dismiss();
        // Bound to the application and not to this screen, which goes with its dialog: a timer
        // bound to it would be cancelled and the new search would not open.
        if (options_.openSearchDialog)
            QTimer::singleShot(options_.newSearchDelay, QCoreApplication::instance(), options_.openSearchDialog);
    }
    updateTitle(static_cast<int>(found.size()));
    // Two passes put the free cameras first and those in use after them, each group in discovery's
    // order. With A in use and B and C free the list reads B, C, A. A camera without a LAN answer
    // counts as free.
    dataArr_.clear();
    for (const QVDiscoverModel &model : found) {
        if (!model.udpModel || model.udpModel->isUsing == 0)
            dataArr_.append(model);
    }
    for (const QVDiscoverModel &model : found) {
        if (model.udpModel && model.udpModel->isUsing == 1)
            dataArr_.append(model);
    }
    // The old rows leave the list now, not at their deferred deletion: a picture drawn in between
    // would show each camera twice.
    for (DiscoverCellView *row : std::as_const(rows_)) {
        rowsLayout_->removeWidget(row);
        row->hide();
        // Deferred, because a reload may come while one of these rows is still inside its own
        // click, and deleting it there would pull the object from under the running code.
        row->deleteLater();
    }
    rows_.clear();
    for (const QVDiscoverModel &model : std::as_const(dataArr_)) {
        auto *row = new DiscoverCellView(QRect(0, 0, kWidth, DiscoverCellView::kRowHeight));
        row->setFixedHeight(DiscoverCellView::kRowHeight);
        // Fills the row before its clicks are connected, and settles the connect state on which a
        // click is decided.
        row->configure(model);
        connect(row, &DiscoverCellView::discoverCellDidClickNetButton, this,
                &DiscoverViewController::discoverCellDidClickNetButton);
        connect(row, &DiscoverCellView::discoverCellDidClickUsbButton, this,
                &DiscoverViewController::discoverCellDidClickUsbButton);
        // The old rows have left the layout, so the number of new rows is the index just before
        // the final stretch: the first goes to 0, the next to 1. Inserting also gives the row its
        // parent.
        rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row);
        rows_.append(row);
    }
}

void DiscoverViewController::discoverCellDidClickNetButton(DiscoverCellView *cell)
{
    if (!cell || !cell->model)
        return;
    // The state is read at the time of the click, so the action matches the button's title. A
    // click while connecting does nothing, which keeps a second request from being sent.
    switch (cell->model->connectState) {
    case QVDeviceConnectState::NeedsReconfiguration: setUpWifi(cell); break;
    case QVDeviceConnectState::NotConnected: connectOverNetwork(cell); break;
    case QVDeviceConnectState::Connecting: break;
    case QVDeviceConnectState::Connected: removeCamera(cell); break;
    }
}

// The row's model is a copy of discovery's entry: the states written here only redraw the row at
// once. Discovery's own entries follow the connected-device service's lists, so every reload shows
// the camera connecting, connected or removed as it is.
void DiscoverViewController::connectOverNetwork(DiscoverCellView *cell)
{
    // The 1 asks for the network link; the USB button passes 2 to the same call.
    if (options_.connectedService)
        options_.connectedService->connectDevice(*cell->model, 1);
    cell->model->discoverState = 1;
    cell->model->connectState = QVDeviceConnectState::Connecting;
    cell->updateConnectButton();
}

void DiscoverViewController::removeCamera(DiscoverCellView *cell)
{
    QVDiscoverModel &model = *cell->model;
    if (QVConnectedService *connected = options_.connectedService) {
        // Stays -1 when the camera is no longer among the connected ones, and nothing is deleted
        // then.
        int index = -1;
        const auto cameras = connected->connectedDevices();
        for (int i = 0; i < static_cast<int>(cameras.size()); ++i) {
            // The last one of that name; the service keeps one camera per name, so it is the one.
            if (cameras[i] && cameras[i]->deviceName() == model.deviceName())
                index = i;
        }
        if (index != -1)
            connected->deleteDeviceAtIndex(index);
    }
    // Both values are reset together: isUsing 1 beside discoverState 0 is what a row shows as
    // occupied by another computer.
    if (model.udpModel)
        model.udpModel->isUsing = 0;
    model.discoverState = 0;
}

void DiscoverViewController::setUpWifi(DiscoverCellView *cell)
{
    // A copy, because the prompt's handlers run later, when a reload may already have replaced the
    // row.
    const QVDiscoverModel model = *cell->model;
    const std::optional<QVNetworkConfigModel> saved =
        options_.wifi.globalManager ? options_.wifi.globalManager->netConfig() : std::nullopt;
    // The computer's network is looked up only when a saved one exists to compare it with.
    const std::optional<QString> computerNetwork = saved ? WiFiTool::currentSSID(options_.wifi.computerNetworkWait) : std::nullopt;
    // The short way is offered only if the saved network is the one this computer is on now, so
    // that both end up on the same network. In every other case the user picks from the list.
    if (!saved || !computerNetwork || *computerNetwork != saved->ssid) {
        showWiFiList(model);
        return;
    }
    auto *prompt = new AlertView();
    directlyAlert_ = prompt;
    const QPointer<DiscoverViewController> self(this);
    const QPointer<DiscoverCellView> row(cell);
    const QPointer<AlertView> weakPrompt(prompt);
    const QVNetworkConfigModel config = *saved;
    // Null when the camera has no HID device behind it; confirming the prompt then sends nothing.
    const QPointer<QVTk5Device> device(QVHidDeviceFactory::covertTk5Device(model.hidDevice.data()));
    prompt->completionHandler = [self, row, device, config] {
        if (!device)
            return;
        device->setWifiType(config.type, config.bssid, config.ssid, config.password, [self, row](int result) {
            if (!self)
                return;
            // The answer may come on another thread. invokeMethod() runs the rest on this screen's
            // own thread, where widgets may be touched, and the screen is tested again there
            // because it can go in between.
            QMetaObject::invokeMethod(self.data(), [self, row, result] {
                if (!self)
                    return;
                // 0 is success. On any other result the row keeps its state, so the user can start
                // the set-up again.
                if (result != 0) {
                    ViewUtility::showFailure(L10n::failedToConnectToThisNetwork.text(), L10n::failedToConnectToThisNetworkTip.text());
                    return;
                }
                // If a reload has replaced the row meanwhile there is nothing to update. Otherwise
                // its button now offers to connect, and the next click goes to
                // connectOverNetwork().
                if (row && row->model) {
                    row->model->connectState = QVDeviceConnectState::NotConnected;
                    row->updateConnectButton();
                }
            });
        });
    };
    prompt->cancelHandler = [self, weakPrompt, model] {
        // The prompt goes first, so it never stays beside the Wi-Fi list.
        if (weakPrompt)
            weakPrompt->dismiss();
        if (self)
            self->showWiFiList(model);
    };
    prompt->show(QString(), QString(L10n::connectToWifi.text()).replace(QStringLiteral("%1"), config.ssid), nullptr,
                 AlertViewTitleType::closeButtonTitle, AlertViewButtonType::nomal, 0);
    prompt->confirmBtn()->setText(L10n::baseConnect.text());
    emit dialogOpened(prompt);
}

void DiscoverViewController::showWiFiList(const QVDiscoverModel &model)
{
    WiFiListViewController *list = WiFiListViewController::showFor(model, options_.wifi);
    // Announces the dialog around the list, not the list itself, as for the other dialogs opened
    // here.
    emit dialogOpened(list->superView);
}

void DiscoverViewController::discoverCellDidClickUsbButton(DiscoverCellView *cell)
{
    if (!cell || !cell->model)
        return;
    const QVDeviceConnectState state = cell->model->connectState;
    // A camera already connecting or connected gets no second request over USB.
    if (state == QVDeviceConnectState::Connecting || state == QVDeviceConnectState::Connected)
        return;
    if (options_.connectedService)
        options_.connectedService->connectDevice(*cell->model, 2);
    // Written to the row's own copy, after the service was given the camera. A row filled with 2
    // shows the camera as connected.
    cell->model->discoverState = 2;
    // Checked a little later and apart from the connecting, so a missing permission does not hold
    // up the link.
    QTimer::singleShot(options_.permissionCheckDelay, this, &DiscoverViewController::checkMediaPermissions);
}

void DiscoverViewController::checkMediaPermissions()
{
    if (!options_.permissions)
        return;
    const MediaPermissionCheck &permissions = *options_.permissions;
    const QString systemSettings = L10n::systemSettings.text();
    const QString privacy = L10n::privacySecuritySetting.text();
    // Fills the three places of the shared sentence; only the last, the name of the device,
    // differs between camera and microphone.
    const auto message = [&](const QString &what) {
        return QString(L10n::goToSetPermissions.text())
            .replace(QStringLiteral("%1"), systemSettings)
            .replace(QStringLiteral("%2"), privacy)
            .replace(QStringLiteral("%3"), what);
    };
    if (!permissions.checkCameraPermission()) {
        const QString text = message(L10n::camera.text());
        const QUrl pane = permissions.cameraPermissionURL();
        // Text and address are captured by value, since the local values are gone when the timer
        // fires. With both permissions missing the camera's dialog comes after 500 ms and the
        // microphone's 500 ms later.
        QTimer::singleShot(500, this, [this, text, pane] { showPermissionAlert(text, pane); });
    }
    if (!permissions.checkMicrophonePermission()) {
        const QString text = message(L10n::microphone.text());
        const QUrl pane = permissions.microphonePermissionURL();
        QTimer::singleShot(1000, this, [this, text, pane] { showPermissionAlert(text, pane); });
    }
}

void DiscoverViewController::showPermissionAlert(const QString &message, const QUrl &pane)
{
    auto *dialog = new AlertView();
    dialog->autoRemove = false;
    dialog->completionHandler = [pane] { QDesktopServices::openUrl(pane); };
    dialog->show(QString(), message, nullptr, AlertViewTitleType::closeButtonTitle, AlertViewButtonType::nomal, 0);
    dialog->confirmBtn()->setText(L10n::baseConfirm.text());
    emit dialogOpened(dialog);
}

void DiscoverViewController::showPasswordPanel(QVTcpDevice *camera)
{
    if (!camera)
        return;
    auto *panel = new PasswordView(PasswordInputStyle::password);
    auto *dialog = new AlertView();
    const QPointer<DiscoverViewController> self(this);
    const QPointer<QVTcpDevice> device(camera);
    const QPointer<AlertView> weakDialog(dialog);
    const QPointer<PasswordView> weakPanel(panel);
    const QPointer<QVConnectedService> service(options_.connectedService);
    // Closing the dialog gives up the attempt: the camera is disconnected and the connecting list
    // cleared. It does not capture the screen, so this still works once the screen is gone.
    dialog->closeHandler = [device, service] {
        if (device)
            device->disconnect();
        if (service)
            service->clearConnectingDevices();
    };
    // The camera may never answer usably: after the limit the user may try again or give up.
    auto *answerLimit = new QTimer(panel);
    // The timer is a child of the panel, so it ends with the panel and cannot report an error on a
    // closed one.
    answerLimit->setObjectName(QString::fromLatin1(kAnswerLimitName));
    answerLimit->setSingleShot(true);
    connect(answerLimit, &QTimer::timeout, panel, [weakPanel] {
        if (weakPanel)
            weakPanel->showError(L10n::basePswError.text());
    });
    const std::chrono::milliseconds limit = options_.passwordAnswerLimit;
    panel->completeBlock = [self, device, weakDialog, weakPanel, service, answerLimit,
                            limit](const std::optional<QString> &, const std::optional<QString> &typed,
                                   PasswordInputStyle, bool confirmed) {
        // Giving up inside the panel does the same as closing the dialog, and takes the dialog
        // down as well.
        if (!confirmed) {
            if (weakDialog)
                weakDialog->dismiss();
            if (device)
                device->disconnect();
            if (self && service)
                service->clearConnectingDevices();
            return;
        }
        if (!device)
            return;
        const QString password = typed.value_or(QString());
        // Started before the question is sent, so even an immediate answer finds it running and
        // can stop it. Starting it again on a new try gives that try the full limit.
        answerLimit->start(limit);
        // The password travels along with the question, so the one stored later is the one this
        // answer is about, even if the user has typed something else since.
        device->checkPassword(password, [self, device, weakDialog, weakPanel, password](const QJsonObject &answer) {
            if (!self)
                return;
            QMetaObject::invokeMethod(self.data(), [self, device, weakDialog, weakPanel, password, answer] {
                if (self)
                    self->passwordAnswered(device, weakDialog, weakPanel, password, answer);
            });
        });
    };
    dialog->show(joinedTitle(L10n::globalInputPlease.text(), L10n::basePassword.text()), QString(), panel,
                 AlertViewTitleType::closeButtonTitle, AlertViewButtonType::noButton, 0);
    emit dialogOpened(dialog);
}

void DiscoverViewController::passwordAnswered(QPointer<QVTcpDevice> device, QPointer<AlertView> dialog,
                                              QPointer<PasswordView> panel, const QString &password,
                                              const QJsonObject &answer)
{
    const QJsonValue code = answer.value(QStringLiteral("code"));
    // JSON numbers are doubles, and toInteger() gives 0 for one that is not whole: 32 passes, 32.5
    // is compared with 0 and fails. A missing or textual code fails at isDouble().
    const bool integer = code.isDouble() && code.toDouble() == static_cast<double>(code.toInteger());
    if (!integer)
        return; // the limit's timer shows the error if nothing usable comes
    // Stopped for a refusal as well as for an acceptance, since either is a usable answer. With
    // the panel gone its timer is gone too.
    if (QTimer *limit = panel ? panel->findChild<QTimer *>(QString::fromLatin1(kAnswerLimitName)) : nullptr)
        limit->stop();
    if (code.toInteger() != kCodeAccepted) {
        PV_LOG_WARN("the camera {} refused the access password typed (code {}); the user may try again",
                    device ? device->deviceName().toStdString() : std::string("-"), code.toInteger());
        // The dialog stays open after a refusal, so the user can type again in the same panel.
        if (panel)
            panel->showError(L10n::basePswError.text());
        return;
    }
    // Without the camera there is no one to notify and no name to store the password under.
    if (!device)
        return;
    device->sendConnectedNotice();
    if (dialog)
        dialog->dismiss();
    // Reached only with an accepted code, so a refused password does not replace one stored
    // earlier.
    storeAccessPassword(device->deviceName(), password);
}

void DiscoverViewController::storeAccessPassword(const QString &deviceName, const QString &password)
{
    // Holds a store of our own when the options bring none. It lives to the end of this method,
    // which is long enough because the write below is synchronous.
    std::unique_ptr<platform::SecretStore> own;
    platform::SecretStore *store = options_.secrets;
    if (!store) {
        own = std::make_unique<platform::SecretStore>();
        store = own.get();
    }
    const platform::SecretStatus status = store->writeSync(QVTcpDevice::accessPasswordKey(deviceName), password);
    // A failed write is only logged: the camera is connected by now, and the connection does not
    // depend on it.
    if (status != platform::SecretStatus::Ok)
        PV_LOG_WARN("the access password of {} could not be stored", deviceName.toStdString());
}

} // namespace pravelo::connection
