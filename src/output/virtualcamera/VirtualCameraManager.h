#pragma once
// The studio's entry point to the virtual camera: it owns the sink stream and its own
// installer, tells whether the camera is installed, installs it when missing (a user's action
// only: start-up merely looks), starts and stops the sink stream, and hands it every composed
// output picture, mirrored left to right when asked.
//
// Threads: made and destroyed on the main thread. The sending operations run on the thread that
// delivers composed pictures; start, stop and the mirroring switch on the main thread. isStarting
// (in the sink stream) and useHMirror are atomics: a picture that races with a stop is either sent
// or dropped. The installer and the completion-handler forms live on the main thread.

#include <atomic>
#include <functional>
#include <memory>

#include <QThreadPool>

#include "output/virtualcamera/CoreMediaSinkStream.h"
#include "output/virtualcamera/VirtualCameraExtension.h"

namespace pravelo::output {

class VirtualCameraManager {
public:
    // The manager the studio runs on: the kernel's loopback device.
    static std::unique_ptr<VirtualCameraManager> makeLoopback();

    // The settings an installer of this camera is made with: the helper's paths, and the sink
    // stream's device search as the test that the camera's node has appeared.
    VirtualCameraExtension::Config extensionConfig() const;

    VirtualCameraManager(std::shared_ptr<platform::VirtualCameraDevice> device,
                         platform::PrivilegedRunnerConfig runner = {});
    ~VirtualCameraManager();

    CoreMediaSinkStream &sinkStream() { return sinkStream_; }
    VirtualCameraExtension &cameraExtension() { return *cameraExtension_; }

    // True when the camera's device is there now; searches anew on every call. Any thread.
    bool isInstalled() const;
    // The same off the calling thread; `handler` runs once, on a worker thread.
    void checkIsInstalled(std::function<void(bool)> handler) const;
    // Installs the camera unless it is installed; `done` runs once, on the main thread, with the
    // install's error (already logged by the installer) or none when the camera is there. Only for
    // a user's action.
    void installExtensionIfNotInstalled(ExtensionCompletion done = {});

    bool startCameraExtension();
    void stopCameraExtension();

    // One composed picture; dropped unless the sink stream runs. Mirrored when useHMirror is on.
    void sendImageToVirtualCamera(const VirtualCameraImage &image);
    // One ready picture, never mirrored; dropped unless the sink stream runs.
    void sendPixelBufferToVirtualCamera(const VirtualCameraPixelBuffer *buffer);

    bool useHMirror() const { return useHMirror_.load(); }
    void setUseHMirror(bool on) { useHMirror_.store(on); }

private:
    const platform::PrivilegedRunnerConfig runnerConfig;
    CoreMediaSinkStream sinkStream_;
    std::unique_ptr<VirtualCameraExtension> cameraExtension_;
    std::atomic<bool> useHMirror_{false};
    mutable QThreadPool checks_; // the installed checks; goes first, waiting for a running one
};

} // namespace pravelo::output
