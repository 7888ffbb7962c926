/*
 * Keeps a scrolling list of camera rows in step with the connected-camera service and handles what
 * concerns the list as a whole. Add, remove, connect and disconnect notices lead to reloadData,
 * which throws the rows away and builds new ones, so a row holds nothing that must last. A press
 * on a row selects its camera, and a row's delete request goes through a question to deleteCamera.
 * A timer drives directorChosen, which moves the output from camera to camera. Dialogs and delayed
 * steps finish later, so their callbacks hold page and camera weakly.
 */
#include "assist/CameraListViewController.h"

#include "connection/ConnectFailureText.h"

#include "assist/AssistControls.h"
#include "assist/CameraListCellView.h"
#include "assist/HidInputPermissionTool.h"
#include "assist/ListedCamera.h"
#include "output/jobs/QVGlobalManger.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace pravelo::assist {

using devices::EntityPtr;
using devices::QVConnectedService;
using uikit::localized;

namespace {
constexpr int kAddHeight = 48;

} // namespace

// The defaults are filled in once and the result is shared read-only with every row. buildView
// makes the layout that reloadData inserts into, and reloadData shows the cameras that were
// connected before the notices are subscribed to.
CameraListViewController::CameraListViewController(CameraListEnvironment environment, QWidget *parent)
    : BaseViewController(parent), env_(std::make_shared<const CameraListEnvironment>(environment.withDefaults()))
{
    setObjectName(QStringLiteral("cameraList"));
    buildView();
    reloadData();
    addNotication();
    checkInputMonitoring();
    directorTimer_ = new QTimer(this);
    directorTimer_->setInterval(env_->directorTick);
    connect(directorTimer_, &QTimer::timeout, this, &CameraListViewController::directorChosen);
    directorTimer_->start();
}

// Taken off in the body, while the members are still alive, since the filter sees the events of
// the whole application.
CameraListViewController::~CameraListViewController() { qApp->removeEventFilter(this); }

void CameraListViewController::buildView()
{
    resize(324, 624);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    const ScrollingList list = scrollingList(this, palette);
    scrollView_ = list.scrollView;
    tableView_ = list.tableView;
    tableLayout_ = list.layout;

    addBtn_ = gradientAddButton(this);
    connect(addBtn_, &uikit::RectButton::clicked, this, &CameraListViewController::showSearch);
    if (uikit::NewUserGuideManger *guide = env_->guide) {
        guide->registerControl(0, addBtn_);
        guide->registerControl(11, addBtn_);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(scrollView_, 1);
    // The gap is 80 - 16 - 48 = 16. With 48 for the button and the bottom margin of 16 it makes a
    // strip of 80 below the list.
    layout->addSpacing(80 - 16 - kAddHeight);
    layout->addWidget(addBtn_, 0, Qt::AlignHCenter);
    retranslate();
}

void CameraListViewController::retranslate() { addBtn_->setText(localized("camAdd")); }

void CameraListViewController::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    BaseViewController::changeEvent(event);
}

void CameraListViewController::addNotication()
{
    QVConnectedService *service = env_->service;
    // Each notice queues one rebuild on the GUI thread's next turn.
    auto reload = [this](devices::QVDeviceEntity *) {
        // Queued because reloadData deletes the rows at once, and a notice can be raised by a call
        // that a row is still in the middle of. The camera pointer is not passed on, as the
        // rebuild reads the service's list afresh.
        QMetaObject::invokeMethod(this, &CameraListViewController::reloadData, Qt::QueuedConnection);
    };
    connect(service, &QVConnectedService::connectedServiceDeviceAddNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceRemoveNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceDisconnnectedNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceReconnectedFailureNotification, this,
            &CameraListViewController::reconnectedFailure, Qt::QueuedConnection);
    // A camera restarted from its settings comes back through its row.
    connect(service, &QVConnectedService::connectedServiceDeviceBeginReconnectNotification, this,
            &CameraListViewController::beginReconnect);
    // The border follows the camera on air at once.
    connect(service, &QVConnectedService::connectedServiceDeviceChangedNotification, this, [this] {
        for (CameraListCellView *row : rows_)
            row->refreshState();
    });
    qApp->installEventFilter(this);
}

// Installed on the application and on each row. The application's filters run first and returning
// true ends delivery, so one press selects once. A press on a button inside a row has the button
// as watched and passes through; a press that a child ignores is offered to the row by Qt and
// selects it.
bool CameraListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->isWindow()) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        if ((change->oldState() & Qt::WindowMinimized) && !(static_cast<QWidget *>(watched)->windowState() & Qt::WindowMinimized))
            PV_LOG_INFO("Windows diddDeminiaturize");
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (auto *row = qobject_cast<CameraListCellView *>(watched)) {
            selectRow(row);
            return true;
        }
    }
    return BaseViewController::eventFilter(watched, event);
}

// Rebuilds the list in the service's order. No row is reused, so a spin is lost and the thumbnail
// is joined anew, and pointers to rows must not be kept across this call. The running index puts
// the rows ahead of whatever else the layout holds.
void CameraListViewController::reloadData()
{
    for (CameraListCellView *row : rows_) {
        tableLayout_->removeWidget(row);
        delete row;
    }
    rows_.clear();
    int index = 0;
    for (const EntityPtr &camera : env_->service->connectedDevices()) {
        auto *row = new CameraListCellView(env_, tableView_);
        connect(row, &CameraListCellView::deleteRequested, this, &CameraListViewController::cameraListCellViewDidDelete);
        row->installEventFilter(this);
        row->configure(camera);
        tableLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

// deviceEntity() is null for a row whose camera was deleted, so the check on camera keeps a null
// argument from matching such a row.
CameraListCellView *CameraListViewController::rowFor(const devices::QVDeviceEntity *camera) const
{
    for (CameraListCellView *row : rows_)
        if (camera && row->deviceEntity().get() == camera)
            return row;
    return nullptr;
}

void CameraListViewController::selectRow(CameraListCellView *row)
{
    if (const EntityPtr camera = row ? row->deviceEntity() : nullptr)
        env_->service->selectDevice(camera);
}

// Called once per tick, 1000 ms by default, so the limits count ticks. With a limit of 5, count_
// goes from 1 to 4 without effect, and on the fifth tick the next camera is chosen and the count
// starts over. Turning the director off clears the count, so turning it on again begins a full
// interval.
void CameraListViewController::directorChosen()
{
    output::QVGlobalManger &manager = env_->globalManager();
    if (!manager.settings().directorOpen()) {
        count_ = 0;
        return;
    }
    ++count_;
    const std::int64_t mode = manager.settings().directorUnify();
    std::int64_t limit = manager.settings().directorTime();
    if (mode == 1) {
        const EntityPtr current = env_->service->currentDevice();
        // In mode 1 the camera on air brings its own time. With none on air the limit is 0, so
        // nextDeviceChosen is called on this very tick.
        limit = current ? current->directorTime() : 0;
    }
    if (count_ < limit)
        return;
    env_->service->nextDeviceChosen(static_cast<int>(mode));
    count_ = 0;
}

uikit::AlertView *CameraListViewController::question(const QString &title, const QString &message,
                                                     std::function<void()> confirm)
{
    auto *alert = new uikit::AlertView();
    alert->completionHandler = std::move(confirm);
    alert->show(title, message, nullptr, uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal);
    lastAlert_ = alert;
    return alert;
}

// Deletes only on confirmation. When the sole camera is to go while the studio records or streams,
// or a camera records, a different question is asked and both studio jobs are stopped first; with
// two cameras listed the plain question is used even when busy.
void CameraListViewController::cameraListCellViewDidDelete(CameraListCellView *row)
{
    const EntityPtr camera = row ? row->deviceEntity() : nullptr;
    if (!camera)
        return;
    // The camera is captured now: whatever the list shows when the delete runs, this one goes.
    std::weak_ptr<devices::QVDeviceEntity> weak = camera;
    QPointer<CameraListViewController> self(this);
    output::QVGlobalManger &manager = env_->globalManager();
    const bool busy = manager.recording() || manager.living() || env_->service->haveDeviceRecording();
    if (busy && env_->service->connectedDevices().size() == 1) {
        question(localized("baseTip"), localized("camSetDeleteAskInfo"), [self, weak] {
            if (!self)
                return;
            output::QVGlobalManger &manager = self->env_->globalManager();
            manager.stopLiving();
            manager.stopRecording();
            // The delete follows deleteDelay after the stop calls, 1000 ms by default. Page and
            // camera can go in that time, so both are checked again.
            QTimer::singleShot(self->env_->deleteDelay, self, [self, weak] {
                if (self)
                    self->deleteCamera(weak.lock());
            });
        });
        return;
    }
    question(localized("baseTip"), localized("camSetDeleteAsk"), [self, weak] {
        if (self)
            self->deleteCamera(weak.lock());
    });
}

// The camera may have left the list by the time a confirmation arrives, so it is looked up first.
// The row is not removed here; the service's remove notice rebuilds the list.
void CameraListViewController::deleteCamera(const EntityPtr &camera)
{
    if (listedCamera(*env_->service, camera.get()))
        env_->service->deleteDevice(camera);
}

// The pointer from the notice is used only after the service's list confirms it. The reconnect
// waits 5000 ms by default; a rebuild in that time replaces the row, and the new one does not take
// over the spin.
void CameraListViewController::beginReconnect(devices::QVDeviceEntity *camera)
{
    const EntityPtr entity = listedCamera(*env_->service, camera);
    if (!entity)
        return;
    if (CameraListCellView *row = rowFor(camera))
        row->startRefreshAnimation();
    // The camera reconnects whether or not its row is on screen; only the spin needs the row.
    std::weak_ptr<devices::QVDeviceEntity> weak = entity;
    QTimer::singleShot(env_->reconnectDelay, this, [weak] {
        if (const EntityPtr camera = weak.lock())
            camera->reconnect();
    });
}

void CameraListViewController::reconnectedFailure(devices::QVDeviceEntity *camera)
{
    if (!camera)
        return;
    if (CameraListCellView *row = rowFor(camera))
        row->stopRefreshAnimation();
    const std::optional<devices::QVTcpError> &error = camera->lastConnectionError();
    PV_LOG_WARN("camera list: {} could not be reconnected: {}", camera->deviceShortName().toStdString(),
                error ? error->logText().toStdString() : std::string("no cause known"));
    showReconnectionFailure(error);
}

void CameraListViewController::showReconnectionFailure(const std::optional<devices::QVTcpError> &cause)
{
    auto *alert = new uikit::AlertView();
    alert->autoRemove = true;
    // The reconnection-failure text first; the cause the connection ended with, as far as it is
    // known, on a paragraph of its own under it.
    QString message = localized("cameraReconnectionFailedContent");
    if (cause)
        message += QStringLiteral("\n\n") + connection::connectFailureText(*cause, connection::FailurePlace::CameraList);
    QPointer<CameraListViewController> self(this);
    alert->completionHandler = [self] {
        // The dialog leaves first; then the search opens on its own.
        if (self)
            QTimer::singleShot(self->env_->searchDelay, self.data(), [self] {
                if (self)
                    self->showSearch();
            });
    };
    alert->show(localized("connectFailed"), message, nullptr, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::nomal);
    alert->confirmBtn()->setTitle(localized("connectSetupWifi"));
    lastAlert_ = alert;
}

void CameraListViewController::showSearch()
{
    if (!env_->showSearchScreen) {
        PV_LOG_WARN("the camera search screen is not installed");
        return;
    }
    env_->showSearchScreen();
}

// Runs once, from the constructor. With access granted nothing is shown; otherwise the three names
// replace %1, %2 and %3 in the message, and the dialog opens promptDelay later, 1000 ms by
// default.
void CameraListViewController::checkInputMonitoring()
{
    const QString first = localized("systemSettings");
    const QString second = localized("privacySecuritySetting");
    const QString third = localized("inputMonitoring");
    if (HidInputPermissionTool::checkHidInputPermission(env_->inputMonitoringProbe))
        return;
    QString message = localized("goToSetPermissions");
    message.replace(QStringLiteral("%1"), first).replace(QStringLiteral("%2"), second).replace(QStringLiteral("%3"), third);
    QPointer<CameraListViewController> self(this);
    QTimer::singleShot(env_->promptDelay, this, [self, message] {
        if (!self)
            return;
        auto *alert = new uikit::AlertView();
        alert->autoRemove = true;
        // The handler holds the environment itself, not the page, so confirming still opens the
        // system's settings after the page is gone.
        auto env = self->env_;
        alert->completionHandler = [env] { env->openUrl(HidInputPermissionTool::inputMonitoringPermissionURL()); };
        alert->show(QString(), message, nullptr, uikit::AlertViewTitleType::closeButtonTitle,
                    uikit::AlertViewButtonType::nomal);
        alert->confirmBtn()->setTitle(localized("baseConfirm"));
        self->lastAlert_ = alert;
    });
}

uikit::AlertView *CameraListViewController::lastAlert() const { return lastAlert_.data(); }

} // namespace pravelo::assist
