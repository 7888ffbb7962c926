/*
 * Edits one RTMP target, then either stores it or has a camera stream to it directly. loadData()
 * must run first: it settles editInfo and picks one of two layouts, and typedName() and
 * typedServer() read the input by that choice. saveRtmpInfo() writes the input to the manager's
 * custom targets and undoes the change if storing fails. startDeviceDirectLive() sends a command
 * to the current camera and shares one DirectStart between the time-out and the answer.
 */
#include "live/LivePlatformRtmpEditView.h"

#include "devices/QVTcpDevice.h"
#include "live/LivePlatformsManager.h"
#include "live/PushAddress.h"
#include "live/WidgetLiveDialogs.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>

namespace pravelo::live {

namespace {

constexpr int kLeft = 30;
constexpr int kFieldWidth = 376;
constexpr int kFieldHeight = 44;

// One provider shared by all editors. setCurrentCamera() replaces it for editors already open too,
// as it is asked only when a start is made.
LivePlatformRtmpEditView::CurrentCamera &currentCameraSlot()
{
    static LivePlatformRtmpEditView::CurrentCamera slot;
    return slot;
}

// The test comes first because calling an empty std::function throws; with no provider set there
// is simply no camera.
std::optional<LivePlatformRtmpEditView::Camera> currentCamera()
{
    return currentCameraSlot() ? currentCameraSlot()() : std::nullopt;
}

LiveDialogs &interfaceDialogs()
{
    static WidgetLiveDialogs dialogs;
    return dialogs;
}

QLineEdit *makeField(QWidget *parent, const char *placeholder)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setPlaceholderText(uikit::localized(placeholder));
    field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: 1px solid "
                                        "#2D9BFF; border-radius: 4px; padding: 0 8px; font-size: 14px; }"));
    field->resize(kFieldWidth, kFieldHeight);
    field->hide();
    return field;
}

// The first `limit` characters as the user sees them (a flag or an accented letter is one).
QString firstGraphemes(const QString &text, int limit)
{
    // Positions count UTF-16 units, not characters. For a flag followed by "a" and a limit of 1,
    // the first boundary is at 4, so left(4) keeps the flag whole. A text with fewer characters
    // than the limit runs out of boundaries (-1) and is returned unchanged.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isSuccess(const QJsonObject &answer)
{
    // Only an integer code of 32 is success; text, fractions and a missing code are failures.
    const QJsonValue code = answer.value(QLatin1String("code"));
    return code.isDouble() && code.toDouble() == LivePlatformRtmpEditView::kSuccessCode;
}

} // namespace

// The state of one start, held by shared_ptr in both the loading time-out and the answer callback,
// since either may run after the editor is gone. The first answer sets answered; a time-out that
// comes before it sets timedOut.
struct LivePlatformRtmpEditView::DirectStart {
    bool timedOut = false;
    bool answered = false;
    std::function<void(bool)> completion;
    // The camera asked: the one marked living when it agrees, even if another is current by then,
    // and the one named when it does not.
    std::function<void(bool)> setDeviceLiving;
    std::function<void(devices::CameraAnswer)> tellStartFailed;

    // Reports a failure to the camera's side only; completion is not called, so it hears of
    // nothing but success.
    void fail(devices::CameraAnswer answer) const
    {
        if (tellStartFailed)
            tellStartFailed(answer);
    }
};

void LivePlatformRtmpEditView::setCurrentCamera(CurrentCamera currentCamera) { currentCameraSlot() = std::move(currentCamera); }

// Builds the controls of both layouts, all hidden, and connects them. Nothing is shown until
// loadData() has chosen a layout.
LivePlatformRtmpEditView::LivePlatformRtmpEditView(LivePlatformsManager &manager, bool deviceLiving, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), deviceLiving(deviceLiving), manager_(manager),
      rtmpNameTF_(makeField(this, "addRtmpNamePlaceholder")), rtmpURLTF_(makeField(this, "addRtmpUrlPlaceholder")),
      keyTF_(makeField(this, "addRtmpKeyPlaceholder")), seletctServeBtn_(new uikit::BaseButton(QRect(), this)),
      getKeyBtn_(new uikit::CustomButton(QRect(0, 0, kFieldWidth, 32), uikit::localized("goToGetStreamKey"),
                                         uikit::colorFromHexString("#3BABF5"), Qt::white, {}, {}, this))
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    seletctServeBtn_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: 1.5px solid #375184; border-radius: 4px; "
        "text-align: left; font-size: 14px; }"));
    seletctServeBtn_->setLayoutDirection(Qt::RightToLeft); // the arrow image right of the title
    seletctServeBtn_->setIcon(uikit::appImage(QStringLiteral("setting_btn_down")));
    seletctServeBtn_->hide();
    getKeyBtn_->setAlignment(Qt::AlignHCenter);
    getKeyBtn_->defaultBorderColor = uikit::colorFromHexString("#3BABF5");
    getKeyBtn_->cornerRadius = 16;
    QFont font = getKeyBtn_->font();
    font.setPixelSize(14);
    getKeyBtn_->setFont(font);
    getKeyBtn_->refreshAppearance();
    getKeyBtn_->hide();
    bindActions();
}

LivePlatformRtmpEditView::~LivePlatformRtmpEditView() = default;

// Call it once, after platformModel and, for an existing target, editInfo are set. An editInfo
// given beforehand means editing; a second call would find the one made here and take the new
// target for an existing one, which saveRtmpInfo() does not add to the list.
void LivePlatformRtmpEditView::loadData()
{
    // Without dialogs showFail() shows nothing, so the default is filled in here, before the input
    // is checked.
    if (!dialogs_)
        dialogs_ = &interfaceDialogs();
    if (!editInfo) {
        editInfo = LivePlatformChoseInfo::makeCustomTarget();
        if (platformModel && platformModel->servers && !platformModel->servers->empty()) {
            const LivePlatformListInfo &first = platformModel->servers->front();
            if (first.name)
                editInfo->content = *first.name;
            editInfo->serviceUrl = first.url;
        }
    } else {
        edit = true;
    }
    editInfo->name = platformModel ? platformModel->name.value_or(QString()) : QString();
    editInfo->platformModel = platformModel;
    // The model's name decides: with one, name and address are typed in fields; without one, both
    // come from the server menu.
    if (platformModel && platformModel->name && !platformModel->name->isEmpty())
        setupCustomUI();
    else
        setupServerUI();
}

// adjustSize() gives the label the size of its text, so the caller can read geometry() at once and
// stack the next control under it. show() is needed because a child added to a visible parent
// stays hidden.
QLabel *LivePlatformRtmpEditView::heading(const QString &text, int top, int fontSize)
{
    QLabel *label = uikit::whiteLabel(this);
    QFont font = label->font();
    font.setPixelSize(fontSize);
    label->setFont(font);
    label->setText(text);
    label->adjustSize();
    label->move(kLeft, top);
    label->show();
    return label;
}

void LivePlatformRtmpEditView::setupCustomUI()
{
    serverLayout_ = false;
    // QRect::bottom() is top + height - 1, hence the + 1 in these sums. A heading 20 high at 30
    // has its bottom at 49, so the field starts at 49 + 1 + 11 = 61, has its bottom at 104, and
    // the next heading stands at 104 + 1 + 16 = 121.
    int top = heading(uikit::localized("addRtmpName"), 30)->geometry().bottom() + 1 + 11;
    rtmpNameTF_->setText(editInfo->content);
    rtmpNameTF_->setGeometry(kLeft, top, kFieldWidth, kFieldHeight);
    rtmpNameTF_->show();
    top = heading(uikit::localized("addRtmpUrl"), rtmpNameTF_->geometry().bottom() + 1 + 16)->geometry().bottom() + 1 + 11;
    rtmpURLTF_->setText(editInfo->serviceUrl.value_or(QString()));
    rtmpURLTF_->setGeometry(kLeft, top, kFieldWidth, kFieldHeight);
    rtmpURLTF_->show();
    top = heading(uikit::localized("addRtmpKey"), rtmpURLTF_->geometry().bottom() + 1 + 16)->geometry().bottom() + 1 + 10;
    top = heading(uikit::localized("addRtmpKeyTip"), top, 10)->geometry().bottom() + 1 + 11;
    keyTF_->setText(editInfo->streamKey.value_or(QString()));
    keyTF_->setGeometry(kLeft, top, kFieldWidth, kFieldHeight);
    keyTF_->show();
    limitName();
}

void LivePlatformRtmpEditView::setupServerUI()
{
    serverLayout_ = true;
    int top = heading(uikit::localized("addRtmpSelectServer"), 30)->geometry().bottom() + 1 + 11;
    QString shown = editInfo->content;
    if (shown.isEmpty() && platformModel && platformModel->servers && !platformModel->servers->empty())
        shown = platformModel->servers->front().name.value_or(QString());
    seletctServeBtn_->setText(QStringLiteral("   ") + shown);
    seletctServeBtn_->setGeometry(kLeft, top, kFieldWidth, kFieldHeight);
    seletctServeBtn_->show();
    top = heading(uikit::localized("addRtmpKey"), seletctServeBtn_->geometry().bottom() + 1 + 16)->geometry().bottom() +
          1 + 10;
    top = heading(uikit::localized("addRtmpKeyTip"), top, 10)->geometry().bottom() + 1 + 11;
    keyTF_->setText(editInfo->streamKey.value_or(QString()));
    keyTF_->setGeometry(kLeft, top, kFieldWidth, kFieldHeight);
    keyTF_->show();
    getKeyBtn_->setGeometry(kLeft, keyTF_->geometry().bottom() + 1 + 16, kFieldWidth, 32);
    getKeyBtn_->show();
}

void LivePlatformRtmpEditView::bindActions()
{
    connect(rtmpNameTF_, &QLineEdit::textChanged, this, [this] { limitName(); });
    connect(seletctServeBtn_, &QPushButton::clicked, this, [this] {
        // A server without a name still adds an empty title, so a menu index is also an index into
        // servers, which is how chooseServer() uses it.
        QStringList titles;
        if (editInfo && editInfo->platformModel && editInfo->platformModel->servers)
            for (const LivePlatformListInfo &server : *editInfo->platformModel->servers)
                titles.append(server.name.value_or(QString()));
        auto *menu = new uikit::PopoverView();
        QPointer<LivePlatformRtmpEditView> self(this);
        menu->show(seletctServeBtn_, titles, {}, false, seletctServeBtn_->width(), [self](int index) {
            if (self)
                self->chooseServer(index);
        });
    });
    connect(getKeyBtn_, &QAbstractButton::clicked, this, [this] {
        if (platformModel && platformModel->stream_key_link)
            openStreamKeyLink(*platformModel->stream_key_link);
    });
}

void LivePlatformRtmpEditView::chooseServer(int index)
{
    // Name and address are taken together from one server, since typedName() and typedServer()
    // read both from editInfo in this layout. An index outside the list changes nothing.
    if (!editInfo || !editInfo->platformModel || !editInfo->platformModel->servers || index < 0 ||
        index >= static_cast<int>(editInfo->platformModel->servers->size()))
        return;
    const LivePlatformListInfo &server = (*editInfo->platformModel->servers)[static_cast<std::size_t>(index)];
    editInfo->serviceUrl = server.url;
    editInfo->content = server.name.value_or(QString());
    seletctServeBtn_->setText(QStringLiteral("  ") + editInfo->content);
}

void LivePlatformRtmpEditView::limitName()
{
    if (limiting_)
        return;
    const QString text = rtmpNameTF_->text();
    if (graphemeCount(text) <= kNameLimit)
        return;
    // setText() emits textChanged, which leads back here through bindActions(); the flag ends that
    // nested call at once.
    limiting_ = true;
    rtmpNameTF_->setText(firstGraphemes(text, kNameLimit));
    limiting_ = false;
}

QString LivePlatformRtmpEditView::typedName() const
{
    return serverLayout_ ? editInfo->content : rtmpNameTF_->text();
}

QString LivePlatformRtmpEditView::typedServer() const
{
    return serverLayout_ ? editInfo->serviceUrl.value_or(QString()) : rtmpURLTF_->text();
}

void LivePlatformRtmpEditView::showFail(const QString &message) const
{
    if (dialogs_)
        dialogs_->showToastFail(message);
}

// Returns true only when the target has been stored. The checks come before editInfo is touched,
// so a refused name or address leaves the target as it was.
bool LivePlatformRtmpEditView::saveRtmpInfo()
{
    if (!editInfo)
        return false;
    const QString name = typedName();
    if (name.isEmpty()) {
        showFail(uikit::localized("addRtmpNameLsNull"));
        return false;
    }
    const QString server = typedServer();
    const QString key = keyTF_->text();
    const QString address = composePushAddress(server, key);
    if (!isPushableAddress(address)) {
        PV_LOG_ERROR("custom target refused: {} is not an RTMP address", redactedAddress(address).toStdString());
        showFail(uikit::localized("addRtmpUrlInvalid"));
        return false;
    }
    // An edited target is expected to be in the account list already, shared by pointer, so the
    // new values are in the list as soon as they are assigned. This copy is what puts the old ones
    // back if storing fails.
    const LivePlatformChoseInfo before = *editInfo;
    editInfo->content = name;
    editInfo->serviceUrl = server;
    editInfo->streamKey = key;
    editInfo->url = address;
    const LivePlatformChoseInfoPtr &custom = manager_.liveInfoCustom;
    // Only a new target is appended; pop_back() below takes this same entry off again, which holds
    // as long as nothing is added between the two.
    if (!edit)
        custom->account.push_back(editInfo);
    if (!manager_.saveJsonToLocal(*custom)) {
        // Storage kept the old targets: so does memory, and the dialog stays for another try.
        if (!edit)
            custom->account.pop_back();
        else
            *editInfo = before;
        showFail(uikit::localized("baseActionFailed"));
        return false;
    }
    uikit::AlertView::dismissAlert(this);
    return true;
}

QJsonObject LivePlatformRtmpEditView::directLiveValue(const QString &pushAddress)
{
    return {{QStringLiteral("liveUrl"), pushAddress}, {QStringLiteral("liveCode"), QString()},
            {QStringLiteral("quality"), 2}};
}

// Sends the start command and returns without waiting; the outcome comes through the DirectStart.
// completion runs only with true, after the camera has agreed. A missing name, a refused address
// or no current camera ends the call earlier, each with its own notice, and does not dismiss the
// dialog.
void LivePlatformRtmpEditView::startDeviceDirectLive(std::function<void(bool)> completion)
{
    if (typedName().isEmpty()) {
        showFail(uikit::localized("addRtmpNameLsNull"));
        return;
    }
    const QString address = composePushAddress(typedServer(), keyTF_->text());
    if (!isDeviceReachableAddress(address)) {
        PV_LOG_ERROR("direct live refused: {} is not an rtmp:// address", redactedAddress(address).toStdString());
        showFail(uikit::localized("addRtmpUrlInvalid"));
        return;
    }
    const std::optional<Camera> camera = currentCamera();
    if (!camera) {
        PV_LOG_ERROR("direct live: no current camera");
        if (dialogs_) {
            AlertRequest request;
            request.title = uikit::localized("pushStreamFailed");
            request.message = uikit::localized("cameraCommandUnreachableTip");
            dialogs_->showAlert(request);
        }
        return;
    }
    auto start = std::make_shared<DirectStart>();
    start->completion = std::move(completion);
    start->setDeviceLiving = camera->setDeviceLiving;
    start->tellStartFailed = camera->tellStartFailed;
    if (!camera->tcpDevice) {
        PV_LOG_ERROR("direct live: the current camera has no control connection");
        start->fail(devices::CameraAnswer::Unreachable);
        return;
    }
    QPointer<LivePlatformRtmpEditView> self(this);
    // The time-out is armed before the message is sent, so a quick answer finds the loading notice
    // to hide. count() gives seconds as a double: 1500 ms would be passed as 1.5.
    uikit::ViewUtility::showLoadingWithTime(std::chrono::duration<double>(loadingTimeout).count(), [start] {
        // An answer that came first has settled the start already; without this test a start that
        // succeeded could be reported as Silent.
        if (start->answered)
            return;
        start->timedOut = true;
        start->fail(devices::CameraAnswer::Silent);
    });
    PV_LOG_INFO("direct live to {}", redactedAddress(address).toStdString());
    camera->tcpDevice->sendMessage(devices::QVTcpDevice::kCameraMessageType, kStartDirectLiveCode,
                                   directLiveValue(address), [self, start](const QJsonObject &answer) {
                                       // The answer may come on the connection's thread: the flag,
                                       // the toasts and the dialog belong to the GUI thread.
                                       QTimer::singleShot(0, QCoreApplication::instance(), [self, start, answer] {
                                           // Only the first answer counts, so completion cannot
                                           // run twice.
                                           if (start->answered)
                                               return;
                                           start->answered = true;
                                           // After a time-out, or with the editor gone, the dialog
                                           // and completion are left alone. A success code still
                                           // means that the camera has accepted, so it is marked
                                           // living; a refusal after the time-out adds nothing, as
                                           // Silent was reported before.
                                           if (start->timedOut || !self) {
                                               if (isSuccess(answer) && start->setDeviceLiving)
                                                   start->setDeviceLiving(true);
                                               return;
                                           }
                                           self->onDirectLiveAnswer(start, answer);
                                       });
                                   });
}

// Runs on the GUI thread for a first answer that came in time, with the editor still there. A
// refusal is reported as Refused and leaves the dialog and its fields for another try.
void LivePlatformRtmpEditView::onDirectLiveAnswer(const std::shared_ptr<DirectStart> &start, const QJsonObject &answer)
{
    uikit::ViewUtility::hideLoading();
    if (!isSuccess(answer)) {
        PV_LOG_ERROR("direct live refused by the camera: code {}",
                     answer.value(QLatin1String("code")).toVariant().toString().toStdString());
        start->fail(devices::CameraAnswer::Refused);
        return;
    }
    if (start->setDeviceLiving)
        start->setDeviceLiving(true);
    // The editor's dialog goes before completion runs, which may dismiss further dialogs. From
    // here on only start is used, which the caller keeps alive, and no member of the editor.
    uikit::AlertView::dismissAlert(this);
    if (start->completion)
        start->completion(true);
}

bool LivePlatformRtmpEditView::openStreamKeyLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        PV_LOG_ERROR("stream key page not opened: not an http(s) address");
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace pravelo::live
