/*
 * Carries settings both ways between the studio and its cameras. A connected notice is caught on
 * the thread that raises it, moved to the main thread behind a weak pointer, and then read by
 * connection type into the camera's models. In the other direction, the forms without a camera
 * argument fill in currentDevice_ and call the forms that take one. Commands whose answer counts
 * all end up in the last request() overload, which hands them to askCamera(). The studio's jobs,
 * the secret store and the time limits come from env_, whose callbacks and pointers may be empty.
 */
#include "camerasettings/CameraSettingManager.h"

#include "camerasettings/MainThread.h"
#include "camerasettings/NetworkReadOut.h"
#include "camerasettings/SettingReplies.h"
#include "camerasettings/UsbSettings.h"
#include "devices/QVHidDeviceFactory.h"
#include "devices/QVTk5Device.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;

// With a default Environment the studio counts as neither live nor recording, the stop calls do
// nothing and secrets() makes its own store.
CameraSettingManager::CameraSettingManager() : CameraSettingManager(Environment{}) {}

CameraSettingManager::CameraSettingManager(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment))
{
}

QVConnectedService *CameraSettingManager::service() const
{
    return env_.service;
}

// Defaulted here because ownSecrets_ points to a type the header only forward-declares: deleting
// it needs the full SecretStore.
CameraSettingManager::~CameraSettingManager() = default;

bool CameraSettingManager::studioLiving() const
{
    // Calling an empty std::function throws, so a missing callback is tested first and reads as
    // "not live".
    return env_.living && env_.living();
}

bool CameraSettingManager::studioRecording() const
{
    return env_.recording && env_.recording();
}

void CameraSettingManager::stopStudioLiving() const
{
    if (env_.stopLiving)
        env_.stopLiving();
}

void CameraSettingManager::stopStudioRecording() const
{
    if (env_.stopRecording)
        env_.stopRecording();
}

platform::SecretStore &CameraSettingManager::secrets()
{
    if (env_.secrets)
        return *env_.secrets;
    // The environment's store wins and is not owned here. The manager's own is made once and kept,
    // so later calls get the same store.
    if (!ownSecrets_)
        ownSecrets_ = std::make_unique<platform::SecretStore>();
    return *ownSecrets_;
}

void CameraSettingManager::observeDeviceConnected(QVConnectedService &service)
{
    // A second set of connections would read each connecting camera twice.
    if (observed_)
        return;
    // forget() finds the list to search through this pointer; it replaces whatever service the
    // environment named.
    env_.service = &service;
    observed_ = &service;
    // Direct: the camera is taken while it surely exists, then carried to the main thread.
    connect(observed_, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this,
            &CameraSettingManager::handleDeviceConnected, Qt::DirectConnection);
    // Signal to signal: a removal is passed on to the pages as cameraLeft with no slot in between.
    connect(observed_, &QVConnectedService::connectedServiceDeviceRemoveNotification, this,
            &CameraSettingManager::cameraLeft);
}

void CameraSettingManager::handleDeviceConnected(QVDeviceEntity *camera)
{
    if (!camera)
        return;
    // The camera may be destroyed before the main thread gets to the call; the weak pointer then
    // reads null and the read is skipped.
    const QPointer<QVDeviceEntity> weak(camera);
    onMainThread(QPointer<CameraSettingManager>(this), [this, weak] {
        if (weak)
            readAndFollow(*weak);
    });
}

void CameraSettingManager::readAndFollow(QVDeviceEntity &camera)
{
    if (camera.connectType() == QVDeviceEntity::Network) {
        NetworkReadOut::queryNetworkCamera(camera, studioLiving());
        NetworkReadOut::queryImageSettings(camera);
    } else if (camera.connectType() == QVDeviceEntity::Usb) {
        UsbSettings::loadUsbCamera(camera);
    }
    // Pushed notices arrive over the control connection, so a camera without one gets no handlers.
    if (camera.tcpDevice()) {
        // The handler is kept with the camera's notices and may be called after the manager is
        // gone, hence the guarded pointer.
        const QPointer<CameraSettingManager> self(this);
        CameraNotices::install(camera, NoticeContext{[self](QVDeviceEntity *gone) {
                                                         if (self)
                                                             self->forget(gone);
                                                     },
                                                     env_.deviceInfoDelay});
    }
}

void CameraSettingManager::forget(QVDeviceEntity *camera)
{
    QVConnectedService *owner = service();
    if (!owner)
        return;
    // The notice names the camera by raw pointer, but deleteDevice() is given the list's own
    // entry, so that entry is looked up first. Returning right after the deletion keeps the loop
    // from stepping on through a list that may have changed.
    for (const EntityPtr &listed : owner->connectedDevices()) {
        if (listed.get() == camera) {
            owner->deleteDevice(listed);
            return;
        }
    }
}

void CameraSettingManager::sendSetting(QVMsgCode code, const QJsonObject &value)
{
    sendSetting(currentDevice_, code, value);
}

void CameraSettingManager::sendSetting(const EntityPtr &camera, QVMsgCode code, const QJsonObject &value)
{
    if (!camera)
        return;
    if (camera->connectType() == QVDeviceEntity::Network) {
        // Without a control connection the command is dropped silently; nothing is queued for
        // later.
        if (QVTcpDevice *session = camera->tcpDevice())
            session->sendMessage(QVTcpDevice::kCameraMessageType, code, value);
        return;
    }
    if (camera->connectType() != QVDeviceEntity::Usb)
        return;
    // The value dictionary is not used on this path: the operation takes its argument from the two
    // models, so the caller must have written them before sending.
    if (QVTk5Device *device = QVHidDeviceFactory::covertTk5Device(camera->hidDevice()))
        UsbSettings::send(*device, camera->baseInfo(), camera->imageInfo(), code);
}

void CameraSettingManager::setAccessPassword(const QJsonObject &value, Completion completion)
{
    setAccessPassword(currentDevice_, value, std::move(completion));
}

void CameraSettingManager::setAccessPassword(const EntityPtr &camera, const QJsonObject &value, Completion completion)
{
    request(camera, 11006, value, std::move(completion));
}

void CameraSettingManager::setOpenStreamAddress(int state, const QString &address, Completion completion)
{
    setOpenStreamAddress(currentDevice_, state, address, std::move(completion));
}

void CameraSettingManager::setOpenStreamAddress(const EntityPtr &camera, int state, const QString &address,
                                                Completion completion)
{
    // The stream-address page sends state 2 with the address to open it, and state 0 with an empty
    // address to close it.
    request(camera, 11023,
            QJsonObject{{QStringLiteral("openStreamState"), state}, {QStringLiteral("openStreamAddress"), address}},
            std::move(completion));
}

void CameraSettingManager::request(const EntityPtr &camera, QVMsgCode code, const QJsonObject &value,
                                   Completion completion)
{
    request(camera, code, value, env_.answerLimit, std::move(completion));
}

void CameraSettingManager::request(const EntityPtr &camera, QVMsgCode code, const QJsonObject &value,
                                   std::chrono::milliseconds limit, Completion completion)
{
    // A caller must not wait for the completion here: for a null or USB camera it is dropped
    // without being run. A network camera with no control connection does pass, and its command
    // ends as unreachable.
    if (!camera || camera->connectType() != QVDeviceEntity::Network)
        return;
    askCamera(camera->tcpDevice(), code, value, limit, std::move(completion));
}

} // namespace pravelo::camerasettings
