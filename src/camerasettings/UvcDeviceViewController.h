#pragma once
// A bare developer screen for the UVC controls of the maker's USB camera: it finds the camera
// among the attached USB devices, then reads, writes and resets the power-line frequency, the
// brightness and the auto-focus by name, and writes each result to the debug log. No screen of
// the studio opens it; a developer program does (tools/uvc-test-page). Its captions are fixed
// texts, not translated, apart from the first button.
//
// The UVC helper of the chosen camera stays until another camera is chosen (a search that finds
// none keeps it); once that camera is unplugged, the helper is replaced by one without a camera,
// which answers zeros, so nothing reaches the closed device.
//
// Threads: main thread; each UVC request blocks it until the camera answers.

#include "devices/QVHidDevice.h"
#include "devices/QVUvcHelper.h"
#include "uikit/BaseView.h"

#include <QPointer>

#include <memory>

class QPushButton;
class QSlider;

namespace pravelo::devices {
class QVUsbDeviceManager;
}

namespace pravelo::camerasettings {

class UvcDeviceViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    struct Environment {
        devices::QVUsbDeviceManager *usbManager = nullptr; // whose cameras are offered; required
        devices::UvcSystem uvcSystem;                      // where the camera's UVC controls are found
    };

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    explicit UvcDeviceViewController(Environment environment, QWidget *parent = nullptr);
    ~UvcDeviceViewController() override;

    devices::QVUvcHelper *uvcCtr() const { return uvcCtr_.get(); }
    devices::QVHidDevice *hidDevice() const { return hidDevice_; }
    QSlider *brightnessSlider() const { return brightnessSlider_; }
    // The eight buttons, top to bottom.
    const QList<QPushButton *> &buttons() const { return buttons_; }

    void selectDevice();
    void getPlf();
    void setPlf();
    void resetPlf();
    void getBrightness();
    void setBrightnessWithSlider(int value);
    void retBrightness();
    void getAutoFocus();
    void setAutoFocus();

private:
    void deviceRemoved(devices::QVHidDevice *device);

    Environment env_;
    std::unique_ptr<devices::QVUvcHelper> uvcCtr_;
    QPointer<devices::QVHidDevice> hidDevice_;
    QSlider *brightnessSlider_ = nullptr;
    QList<QPushButton *> buttons_;
};

} // namespace pravelo::camerasettings
