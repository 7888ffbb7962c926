#pragma once
// The camera a settings page was built for, held weakly, and the manager through which the page
// changes it. Every change a page makes goes to this camera, whichever camera is current by then.
// Once the camera has left the connected list (or was never there) the page's changes go nowhere:
// camera() is null and left() has been emitted.
//
// Threads: main thread.

#include "camerasettings/CameraSettingManager.h"
#include "devices/QVConnectedService.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>

namespace pravelo::camerasettings {

class PageCamera : public QObject {
    Q_OBJECT
public:
    PageCamera(CameraSettingManager &manager, const devices::EntityPtr &camera, QObject *parent = nullptr);

    // The camera while it is connected; null without one or once it has left.
    devices::EntityPtr camera() const;
    // Its state record, or null like camera().
    devices::QVDeviceBaseInfo *baseInfo() const;
    devices::QVDeviceImageInfo *imageInfo() const;
    // The name its row shows, for messages about it; empty like camera().
    QString name() const;

    CameraSettingManager *manager() const { return manager_; }

    // The setting command to this camera; nothing once it has left.
    void send(devices::QVMsgCode code, const QJsonObject &value) const;
    // 11023 to this camera; nothing (and no completion) once it has left.
    void setOpenStreamAddress(int state, const QString &address, CameraSettingManager::Completion completion) const;

signals:
    void left();

private:
    QPointer<CameraSettingManager> manager_;
    std::weak_ptr<devices::QVDeviceEntity> camera_;
    bool left_ = false;
};

} // namespace pravelo::camerasettings
