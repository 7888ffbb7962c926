/*
 * Binds a page to one camera with a weak pointer and a flag that is set when the manager reports
 * that camera gone. The accessors and both sending methods go through camera(), so they stop
 * working together at that moment. Sending also needs the manager to be alive.
 */
#include "camerasettings/PageCamera.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;

PageCamera::PageCamera(CameraSettingManager &manager, const EntityPtr &camera, QObject *parent)
    : QObject(parent), manager_(&manager), camera_(camera), left_(!camera)
{
    // This raw pointer is compared but not dereferenced, so it does not matter whether the camera
    // still exists.
    const QVDeviceEntity *built = camera.get();
    connect(&manager, &CameraSettingManager::cameraLeft, this, [this, built](QVDeviceEntity *gone) {
        if (left_ || gone != built)
            return;
        // The flag is set first, so a slot of left() already sees a null camera().
        left_ = true;
        emit left();
    });
}

EntityPtr PageCamera::camera() const
{
    // Other owners may keep a departed camera alive, so lock() alone would not be enough.
    return left_ ? nullptr : camera_.lock();
}

QVDeviceBaseInfo *PageCamera::baseInfo() const
{
    const EntityPtr camera = this->camera();
    return camera ? &camera->baseInfo() : nullptr;
}

QVDeviceImageInfo *PageCamera::imageInfo() const
{
    const EntityPtr camera = this->camera();
    return camera ? &camera->imageInfo() : nullptr;
}

QString PageCamera::name() const
{
    const EntityPtr camera = this->camera();
    return camera ? camera->deviceShortName() : QString();
}

void PageCamera::send(QVMsgCode code, const QJsonObject &value) const
{
    if (const EntityPtr camera = this->camera(); camera && manager_)
        manager_->sendSetting(camera, code, value);
}

void PageCamera::setOpenStreamAddress(int state, const QString &address,
                                      CameraSettingManager::Completion completion) const
{
    if (const EntityPtr camera = this->camera(); camera && manager_)
        manager_->setOpenStreamAddress(camera, state, address, std::move(completion));
}

} // namespace pravelo::camerasettings
