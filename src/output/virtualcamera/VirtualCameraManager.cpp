/*
 * Passes composed pictures to the sink stream and install requests to the installer, keeping
 * little state of its own beyond the mirroring switch. The sink stream's device search is the one
 * test of whether the camera exists: direct checks, pool checks and the installer's own callback
 * end there. Pictures go straight through on the sending thread, while installer work is queued to
 * the thread the installer object lives on.
 */
#include "output/virtualcamera/VirtualCameraManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "platform/V4L2LoopbackDevice.h"

namespace pravelo::output {

std::unique_ptr<VirtualCameraManager> VirtualCameraManager::makeLoopback()
{
    return std::make_unique<VirtualCameraManager>(std::make_shared<platform::V4L2LoopbackDevice>());
}

// The member order matters: extensionConfig() reads runnerConfig, so that must be built before
// cameraExtension_.
VirtualCameraManager::VirtualCameraManager(std::shared_ptr<platform::VirtualCameraDevice> device,
                                           platform::PrivilegedRunnerConfig runner)
    : runnerConfig(std::move(runner)), sinkStream_(std::move(device)),
      cameraExtension_(std::make_unique<VirtualCameraExtension>(extensionConfig()))
{
    // The installer's processes and timers need the main thread's event loop, whichever thread
    // happened to reach the manager first.
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
        cameraExtension_->moveToThread(app->thread());
}

VirtualCameraManager::~VirtualCameraManager() = default;

VirtualCameraExtension::Config VirtualCameraManager::extensionConfig() const
{
    VirtualCameraExtension::Config config;
    config.runner = runnerConfig;
    // Captures this, so the callback may run only while the manager lives.
    config.cameraPresent = [this] { return isInstalled(); };
    return config;
}

bool VirtualCameraManager::isInstalled() const
{
    return sinkStream_.findCameraExtensionDeviceID().has_value();
}

void VirtualCameraManager::checkIsInstalled(std::function<void(bool)> handler) const
{
    // The task uses this; destroying checks_ waits for running tasks before the other members go.
    checks_.start([this, handler = std::move(handler)] { handler(isInstalled()); });
}

void VirtualCameraManager::installExtensionIfNotInstalled(ExtensionCompletion done)
{
    VirtualCameraExtension *extension = cameraExtension_.get();
    const auto finish = [done = std::move(done)](const std::optional<ExtensionError> &error) {
        if (done)
            done(error);
    };
    if (isInstalled()) {
        // Queued even though the answer is known, so done does not run inside this call.
        QMetaObject::invokeMethod(extension, [finish] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(extension, [extension, finish] { extension->installExtension(finish); },
                              Qt::QueuedConnection);
}

bool VirtualCameraManager::startCameraExtension()
{
    return sinkStream_.start();
}

void VirtualCameraManager::stopCameraExtension()
{
    sinkStream_.stop();
}

void VirtualCameraManager::sendImageToVirtualCamera(const VirtualCameraImage &image)
{
    if (!sinkStream_.isStarting())
        return;
    // The switch flips the picture's mark, so a picture that arrives already mirrored goes out
    // unmirrored.
    sinkStream_.render(useHMirror_.load() ? image.mirroredLeftToRight() : image);
}

void VirtualCameraManager::sendPixelBufferToVirtualCamera(const VirtualCameraPixelBuffer *buffer)
{
    if (!sinkStream_.isStarting())
        return;
    sinkStream_.render(buffer);
}

} // namespace pravelo::output
