/*
 * Shows the Wi-Fi networks that a USB camera reports and lets the user join, leave or set up one
 * of them. loadData() asks the camera, listArrived() completes its answer with what the computer
 * knows, and reloadData() builds a row per entry. A click comes back through connectTap(), which
 * picks a direct join, the password panel or leaving. Camera replies and timers arrive later, so
 * they carry the value of reading_ and a row index, and entryLives() drops those that belong to an
 * earlier list. Positions in wifiArray_ and rows_ must therefore stay the same.
 */
#include "connection/WiFiListViewController.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

#include "connection/ConnectionLooks.h"
#include "connection/PasswordView.h"
#include "connection/WiFiCellView.h"
#include "connection/WiFiTool.h"
#include "devices/DeviceServices.h"
#include "devices/QVDiscoverService.h"
#include "devices/StudioSettings.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"
#include "devices/QVUsbDeviceManager.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

namespace pravelo::connection {

using namespace pravelo::devices;
using namespace pravelo::uikit;

namespace {

constexpr int kMargin = 24;
constexpr int kContentWidth = WiFiListViewController::kWidth - 2 * kMargin;
constexpr const char *kBackground = "#0A171F";
constexpr const char *kListLinkColor = "#41A2E3";
constexpr const char *kListLabelColor = "#DBDCDC";
// These two and 0 (not joined) are the connectState values that WiFiCellView::configure() turns
// into button titles, so both places must change together.
constexpr int kJoinedState = 2;
constexpr int kJoiningState = 1;

// Runs `work` on the thread of `context` (at once when that is this thread), only while the
// context lives.
template <class Work>
void onContextThread(QObject *context, Work work)
{
    // With AutoConnection Qt calls directly on the same thread and otherwise queues the call in
    // the context's event loop. A queued call is dropped when the context is destroyed first.
    QMetaObject::invokeMethod(context, std::move(work), Qt::AutoConnection);
}

// The limits count UTF-8 bytes, not characters: a name of 10 Chinese characters usually takes 30
// bytes. A length equal to the limit still fits.
bool fitsJoinRecord(const QString &ssid, const QString &password)
{
    return ssid.toUtf8().size() <= QVTk5Device::kMaxSsidBytes &&
           password.toUtf8().size() <= QVTk5Device::kMaxPasswordBytes;
}

// Makes a row that stands for a network which does not announce its name. Its ssid is only a
// translated title, so the real name has to come from the password panel; type 1 also asks for a
// password there.
QVTk5WiFiModel hiddenNetwork(int type)
{
    QVTk5WiFiModel entry;
    entry.ssid = L10n::hiddenNetwork.text();
    entry.isHideNetwork = true;
    entry.type = type;
    return entry;
}

} // namespace

WiFiListOptions WiFiListOptions::studio(StudioSettings &settings, DeviceServices &devices)
{
    WiFiListOptions options;
    options.discoverService = &devices.discover();
    options.usbManager = &devices.usbManager();
    options.globalManager = &settings;
    return options;
}

// buildView() has to come first: the connections need its buttons, and loadData() starts the
// spinning icon it creates. Without a USB manager the screen still works but does not close itself
// when the camera is unplugged.
WiFiListViewController::WiFiListViewController(const QVDiscoverModel &camera, Options options, QWidget *parent)
    : QWidget(parent), options_(options), currentModel_(camera)
{
    buildView();
    connect(refreshButton_, &RectButton::clicked, this, &WiFiListViewController::searchAgain);
    connect(devicesButton_, &RectButton::clicked, this, &WiFiListViewController::showCameraMenu);
    if (options_.usbManager)
        connect(options_.usbManager, &QVUsbDeviceManager::usbDeviceRemoveNotification, this,
                &WiFiListViewController::usbDeviceRemoved);
    loadData();
}

// The password sheet is a dialog of its own and not a child of this widget, so it would stay on
// the screen after the list is gone.
WiFiListViewController::~WiFiListViewController()
{
    if (psAlertView_)
        psAlertView_->dismiss();
}

PasswordView *WiFiListViewController::passwordPanel() const { return passwordPanel_; }

AlertView *WiFiListViewController::psAlertView() const { return psAlertView_; }

// Wraps the list in a new dialog with a back button. superView is set before the dialog shows, so
// usbDeviceRemoved() can close it from then on.
WiFiListViewController *WiFiListViewController::showFor(const QVDiscoverModel &camera, Options options)
{
    auto *list = new WiFiListViewController(camera, options);
    auto *dialog = new AlertView();
    list->superView = dialog;
    dialog->showController(QString(), QString(), list, AlertViewTitleType::backButtonTitle, AlertViewButtonType::noButton);
    return list;
}

void WiFiListViewController::buildView()
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colorFromHexString(kBackground));
    setPalette(palette);

    titleLabel_ = displayLabel(this, 16, Qt::white, L10n::connectUsbList.text());
    titleLabel_->setGeometry(kMargin, 20, kContentWidth, 22);
    // The hint runs to two lines in some languages: what lies under it moves down by the second.
    tipLabel_ = new QLabel(QStringLiteral("(") + L10n::connectSearchDeviceTopTip.text() + QStringLiteral(")"), this);
    tipLabel_->setFont(systemFont(12));
    QPalette tip = tipLabel_->palette();
    tip.setColor(QPalette::WindowText, colorFromHexString(MacroColor::secondaryText));
    tipLabel_->setPalette(tip);
    tipLabel_->setWordWrap(true);
    tipLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The height depends on the text, font and word wrap set above, so it is measured after them.
    // A hint 32 pixels high gives a shift of 16 below, while one line of up to 16 gives 0.
    const int tipHeight = std::max(16, tipLabel_->heightForWidth(kContentWidth));
    tipLabel_->setGeometry(kMargin, 46, kContentWidth, tipHeight);
    const int below = tipHeight - 16;

    // The camera's name, with the drop-down marker right after it.
    devicesButton_ = new RectButton({}, this);
    devicesButton_->setGeometry(kMargin, 70 + below, kContentWidth, 30);
    deviceNameLabel_ = displayLabel(devicesButton_, 14, Qt::white);
    pullDown_ = new AppImageView(QStringLiteral("net_devices_pull_down"), devicesButton_);
    // The marker lies on top of the button; letting the mouse through makes a click on it open the
    // camera menu too.
    pullDown_->setAttribute(Qt::WA_TransparentForMouseEvents);
    showCameraName(currentModel_ ? currentModel_->deviceName() : QString());

    listLabel_ = displayLabel(this, 14, colorFromHexString(kListLabelColor), L10n::connectWifiList.text());
    listLabel_->setGeometry(kMargin, 112 + below, kContentWidth / 2, 24);
    refreshButton_ = new RectButton({}, this);
    const QString again = L10n::connectSearchAgain.text();
    setButtonTitle(refreshButton_, again, 16, colorFromHexString(kListLinkColor));
    const int refreshWidth = QFontMetrics(systemFont(16)).horizontalAdvance(again) + 10;
    refreshImageView_ = new SpinningIconView(appImage(QStringLiteral("device_list_refresh")), this);
    const int iconLeft = kWidth - kMargin - 16;
    refreshImageView_->setGeometry(iconLeft, 116 + below, 16, 16);
    // Laid out from the right edge: the icon ends at the margin, and the text button ends 5 pixels
    // before it, as wide as the translated title needs.
    refreshButton_->setGeometry(iconLeft - 5 - refreshWidth, 112 + below, refreshWidth, 24);

    // The table takes the height that is left above the bottom margin, so a taller hint makes it
    // shorter instead of pushing it out of the screen.
    const int rowsTop = 148 + below;
    rowsLayout_ = makeRowsTable(this, QRect(kMargin, rowsTop, kContentWidth, kHeight - rowsTop - kMargin),
                                colorFromHexString(kBackground), &tableView_);
}

void WiFiListViewController::showCameraName(const QString &name)
{
    // The cap of kContentWidth - 20 leaves room for the marker: its gap of 4 and width of 12 then
    // end 4 pixels before the button's edge, however long the name is.
    const int width = std::min(kContentWidth - 20, QFontMetrics(systemFont(14)).horizontalAdvance(name) + 4);
    deviceNameLabel_->setText(name);
    deviceNameLabel_->setGeometry(0, 0, width, 30);
    pullDown_->setGeometry(width + 4, 9, 12, 12);
}

// Looks the device up from the current model on every call instead of keeping a pointer. The
// result can be null, so callers check it, or rely on a caller that did.
QVTk5Device *WiFiListViewController::camera() const
{
    return currentModel_ ? QVHidDeviceFactory::covertTk5Device(currentModel_->hidDevice.data()) : nullptr;
}

void WiFiListViewController::startSpinning() { refreshImageView_->startRotationAnimation(kSpinSecondsPerTurn); }

// Asks in two steps: first for the camera's current network, then for the scan, because
// listArrived() needs both to mark the joined row. The result codes are ignored, so the list is
// filled from whatever the device object holds when the replies come. Each reply is moved to this
// widget's thread, and both the widget and the device are checked again there.
void WiFiListViewController::loadData()
{
    startSpinning();
    QVTk5Device *device = camera();
    if (!device)
        return; // nothing to ask: the icon keeps turning
    const QPointer<WiFiListViewController> self(this);
    const QPointer<QVTk5Device> asked(device);
    // The camera calls the newest network callback for every network reply: an earlier request's
    // reply must not start a second scan, whose entries would mix with this one's.
    auto scanAsked = std::make_shared<bool>(false);
    device->getNetwork([self, asked, scanAsked](int) {
        if (!self || !asked)
            return;
        onContextThread(self.data(), [self, asked, scanAsked] {
            // The exchange sets the flag and returns its old value, so only the first reply
            // passes. It runs on the widget's thread, which keeps the flag free of races.
            if (!self || !asked || std::exchange(*scanAsked, true))
                return;
            asked->getWifiList([self, asked](int) {
                if (self)
                    onContextThread(self.data(), [self, asked] {
                        if (self && asked)
                            self->listArrived(*asked);
                    });
            });
        });
    });
}

void WiFiListViewController::searchAgain()
{
    // Raising the counter before the rows go makes pending join replies and leave timers stale at
    // once, not only when the new list arrives.
    ++reading_;
    wifiArray_.clear();
    reloadData();
    loadData();
}

void WiFiListViewController::listArrived(const QVTk5Device &device)
{
    // A copy taken now: entries the camera reports later stay out of these rows.
    QList<QVTk5WiFiModel> rows = device.wifiList();
    PV_LOG_DEBUG("Wifi List Count: {}", rows.size());
    // Without a known network name the entries keep the samePCNetwork value they came with. With
    // one, every entry of that name is marked, which may be several.
    const std::optional<QString> computerNetwork = WiFiTool::currentSSID(options_.computerNetworkWait);
    if (computerNetwork) {
        for (QVTk5WiFiModel &entry : rows)
            entry.samePCNetwork = entry.ssid == *computerNetwork;
    }
    const QString joined = device.currentWifi().ssid;
    for (QVTk5WiFiModel &entry : rows) {
        if (entry.ssid == joined) {
            entry.connectState = kJoinedState;
            // Stops at the first match, so of two entries with the same name, such as two bands of
            // one router, only one offers to disconnect.
            break;
        }
    }
    // The hidden-network rows are added after the name matching, so their translated titles cannot
    // be taken for a real network. The one with a password comes first.
    rows.append(hiddenNetwork(1));
    rows.append(hiddenNetwork(0));
    ++reading_;
    wifiArray_ = std::move(rows);
    reloadData();
    refreshImageView_->stopRotationAnimation();
    emit rowsShown();
}

void WiFiListViewController::reloadData()
{
    // The rows are deleted later because this can run inside a row's own click, when the camera
    // answers during the call. Deleting the sender at that point would leave its signal running on
    // a dead object.
    for (WiFiCellView *row : std::as_const(rows_))
        row->deleteLater();
    rows_.clear();
    for (const QVTk5WiFiModel &entry : std::as_const(wifiArray_)) {
        auto *row = new WiFiCellView();
        row->setFixedHeight(WiFiCellView::kRowHeight);
        connect(row, &WiFiCellView::connectTap, this, &WiFiListViewController::connectTap);
        row->configure(entry);
        // The old rows may still sit in the layout until they are deleted; inserting at the count
        // of new rows puts the new ones in front, in the order of wifiArray_. The layout also
        // gives the parentless row its parent.
        rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row);
        rows_.append(row);
    }
}

void WiFiListViewController::reloadRow(qsizetype index)
{
    if (index >= 0 && index < rows_.size() && index < wifiArray_.size())
        rows_[index]->configure(wifiArray_[index]);
}

// The index alone is not enough. A reply asked for row 2 under reading 3 would hit a different
// network once reading 4 has filled row 2, so both have to match.
bool WiFiListViewController::entryLives(quint64 reading, qsizetype index) const
{
    return reading == reading_ && index >= 0 && index < wifiArray_.size();
}

void WiFiListViewController::connectTap(WiFiCellView *cell, NetWorkConnectType type)
{
    // The position of the row is also the index of its entry. A row that was replaced is not found
    // and gives -1. The camera check here is what lets joinDirectly() and leave() use the device
    // without testing it.
    const qsizetype index = rows_.indexOf(cell);
    if (!cell || index < 0 || index >= wifiArray_.size() || !camera())
        return;
    const QVTk5WiFiModel &entry = wifiArray_[index];
    switch (type) {
    case NetWorkConnectType::connectTypeSetUp:
        // A locked network needs a password and a hidden one needs its name, so both go through
        // the panel. An open, visible network has nothing to type and joins at once.
        if (cell->isLocked() || entry.isHideNetwork)
            openJoinPanel(index);
        else
            joinDirectly(index, false);
        break;
    case NetWorkConnectType::connectTypeConnectable:
        joinDirectly(index, true);
        break;
    case NetWorkConnectType::connectTypeConnecting:
        break;
    case NetWorkConnectType::connectTypeConnected:
        leave(index);
        break;
    }
}

// Joins with an empty password. `remembered` does not change the request, only whether the row
// shows the joining state with its button disabled until the reply.
void WiFiListViewController::joinDirectly(qsizetype index, bool remembered)
{
    QVTk5Device *device = camera();
    const QVTk5WiFiModel entry = wifiArray_[index];
    if (!fitsJoinRecord(entry.ssid, QString())) {
        PV_LOG_WARN("a network whose name is over {} bytes cannot be joined", QVTk5Device::kMaxSsidBytes);
        ViewUtility::showFailure(L10n::failedToConnectToThisNetwork.text(), L10n::failedToConnectToThisNetworkTip.text());
        return;
    }
    if (remembered) {
        wifiArray_[index].connectState = kJoiningState;
        reloadRow(index);
    }
    const QPointer<WiFiListViewController> self(this);
    const quint64 reading = reading_;
    device->setWifiType(entry.type, entry.bssid, entry.ssid, QString(), [self, reading, index](int result) {
        if (!self)
            return;
        onContextThread(self.data(), [self, reading, index, result] {
            if (!self || !self->entryLives(reading, index))
                return;
            if (result == 0) {
                PV_LOG_DEBUG("ssid connection succeeded");
                self->markJoined(index);
                return;
            }
            PV_LOG_DEBUG("ssid connection error");
            // Only a remembered join has put the row into the joining state, so only that one is
            // set back to 0 and can be tried again.
            if (self->wifiArray_[index].connectState == kJoiningState) {
                self->wifiArray_[index].connectState = 0;
                self->reloadRow(index);
            }
            ViewUtility::showFailure(L10n::failedToConnectToThisNetwork.text(), L10n::failedToConnectToThisNetworkTip.text());
        });
    });
}

void WiFiListViewController::openJoinPanel(qsizetype index)
{
    const QVTk5WiFiModel entry = wifiArray_[index];
    // A visible network asks for the password only, a hidden one of type 1 for name and password,
    // and a hidden one of another type for the name only.
    const PasswordInputStyle style = !entry.isHideNetwork ? PasswordInputStyle::password
                                     : entry.type == 1    ? PasswordInputStyle::accountPassword
                                                          : PasswordInputStyle::account;
    auto *panel = new PasswordView(style);
    panel->secureTextField()->maxLength = PasswordView::kWiFiPasswordMaxLength;
    // An earlier sheet is closed before its pointer is replaced; afterwards nothing here could
    // reach it any more.
    if (psAlertView_)
        psAlertView_->dismiss();
    auto *sheet = new AlertView();
    psAlertView_ = sheet;
    passwordPanel_ = panel;

    const QPointer<WiFiListViewController> self(this);
    const QPointer<AlertView> weakSheet(sheet);
    const QPointer<PasswordView> weakPanel(panel);
    // The camera is fixed when the panel opens, so choosing another one in the menu later does not
    // redirect this join.
    const QPointer<QVTk5Device> device(camera());
    const quint64 reading = reading_;
    // The block holds weak pointers because the list, sheet, panel and camera can each go away
    // while the user types or the camera answers. Cancelling closes the sheet; a confirmed entry
    // keeps it open until the camera has accepted it, so an error can be shown and corrected in
    // place.
    panel->completeBlock = [self, weakSheet, weakPanel, device, reading, index, entry](
                               const std::optional<QString> &typedName, const std::optional<QString> &typedPassword,
                               PasswordInputStyle, bool confirmed) {
        if (!confirmed) {
            if (weakSheet)
                weakSheet->dismiss();
            return;
        }
        // For a listed network the typed name is ignored in favour of the entry's own. For a
        // hidden one the typed name counts and the bssid stays empty, since no scan reported one.
        const QString name = entry.isHideNetwork ? typedName.value_or(QString()) : entry.ssid;
        const QString password = typedPassword.value_or(QString());
        const QByteArray bssid = entry.isHideNetwork ? QByteArray() : entry.bssid;
        if (!fitsJoinRecord(name, password)) {
            if (weakPanel)
                weakPanel->showError(L10n::basePswError.text());
            return;
        }
        if (!device) {
            if (weakSheet)
                weakSheet->dismiss();
            return;
        }
        device->setWifiType(entry.type, bssid, name, password,
                            [self, weakSheet, weakPanel, device, reading, index, entry, name, password,
                             bssid](int result) {
                                if (!self)
                                    return;
                                onContextThread(self.data(), [=] {
                                    if (!self || !self->entryLives(reading, index))
                                        return;
                                    if (!device) {
                                        if (weakSheet)
                                            weakSheet->dismiss();
                                        return;
                                    }
                                    if (result != 0) {
                                        PV_LOG_DEBUG("ssid connection error");
                                        if (weakPanel)
                                            weakPanel->showError(L10n::basePswError.text());
                                        return;
                                    }
                                    PV_LOG_DEBUG("ssid connection succeeded");
                                    if (weakSheet)
                                        weakSheet->dismiss();
                                    // The details are stored only after the camera reported
                                    // success (0), so a mistyped password does not replace the
                                    // stored configuration.
                                    if (self->options_.globalManager)
                                        self->options_.globalManager->setNetConfig(
                                            QVNetworkConfigModel{entry.type, bssid, name, password});
                                    self->markJoined(index);
                                });
                            });
    };
    sheet->show(L10n::connectDevice.text(), QString(), panel, AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton, 0);
}

// Does not wait for the camera's answer: the row changes after leaveDelay. It then becomes state 0
// and recorded, which WiFiCellView shows as saved with a "connect" button. If the list was read
// again in the meantime, the timer changes nothing.
void WiFiListViewController::leave(qsizetype index)
{
    camera()->disconnectWiFi([](int) {});
    if (currentModel_)
        currentModel_->discoverState = 0;
    const QPointer<WiFiListViewController> self(this);
    const quint64 reading = reading_;
    QTimer::singleShot(options_.leaveDelay, this, [self, reading, index] {
        if (!self || !self->entryLives(reading, index))
            return;
        self->wifiArray_[index].connectState = 0;
        self->wifiArray_[index].recorded = true;
        self->reloadData();
    });
}

// Moves the joined mark to one entry. If A was joined and B joins now, A returns to state 0 but
// stays saved, and B shows "disconnect". The loop has to run before B is marked, or it would reset
// B as well. Callers check the index with entryLives() first.
void WiFiListViewController::markJoined(qsizetype index)
{
    for (QVTk5WiFiModel &entry : wifiArray_) {
        if (!entry.isHideNetwork && entry.connectState == kJoinedState) {
            entry.connectState = 0;
            entry.recorded = true;
        }
    }
    wifiArray_[index].recorded = true;
    wifiArray_[index].connectState = kJoinedState;
    reloadData();
}

void WiFiListViewController::showCameraMenu()
{
    if (!options_.discoverService)
        return;
    const QList<QVDiscoverModel> found = options_.discoverService->discoverDevices();
    PV_LOG_DEBUG("Discover is {}", found.size());
    // Only cameras with the USB bit in discoverType are offered. The menu's answer is an index
    // into this filtered list, not into the discovered devices, so the block keeps a copy of the
    // titles and turns the index back into a name.
    QStringList titles;
    for (const QVDiscoverModel &model : found) {
        if (model.discoverType & kDiscoverTypeUsb)
            titles.append(model.deviceName());
    }
    auto *menu = new PopoverView();
    const QPointer<WiFiListViewController> self(this);
    menu->show(devicesButton_, titles, {}, false, kMenuItemWidth, [self, titles](int chosen) {
        if (self && chosen >= 0 && chosen < titles.size())
            self->chooseCamera(titles[chosen]);
    });
}

// Looks the name up in the current discovery list, as it may have changed while the menu was open.
// The first model of that name is taken; if there is none, the current camera stays.
void WiFiListViewController::chooseCamera(const QString &deviceName)
{
    if (!options_.discoverService)
        return;
    for (const QVDiscoverModel &model : options_.discoverService->discoverDevices()) {
        if (model.deviceName() == deviceName) {
            currentModel_ = model;
            showCameraName(deviceName);
            return;
        }
    }
}

// The notification does not say which device went, so an own camera that is still open means it
// was another one. Otherwise the password sheet closes first and then the dialog around the list.
void WiFiListViewController::usbDeviceRemoved()
{
    const QVTk5Device *device = camera();
    if (device && device->isOpen())
        return; // another device went away
    if (psAlertView_)
        psAlertView_->dismiss();
    if (superView)
        superView->dismiss();
}

} // namespace pravelo::connection
