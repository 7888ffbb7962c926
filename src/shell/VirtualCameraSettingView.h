#pragma once
// The virtual camera's small panel: a message line and three buttons that install the camera,
// uninstall it, and start the camera's picture stream by hand. It has its own installer; the
// picture stream is the shared manager's. Shown in a window of its own (600 x 400) through
// MacWindowManager. Main thread only.
//
// An install first looks for the camera (off the main thread) and submits nothing when it is
// there. Each press replaces the one before: only the newest press's outcome reaches the message
// line (an earlier request is not withdrawn, its outcome is only logged).

#include <QWidget>

#include <cstdint>
#include <memory>

#include "shell/MacWindowManager.h"

class QLineEdit;
class QPushButton;

namespace pravelo::output {
class VirtualCameraExtension;
class VirtualCameraManager;
} // namespace pravelo::output

namespace pravelo::shell {

class VirtualCameraSettingView : public QWidget, public MacWindow {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;

    VirtualCameraSettingView(output::VirtualCameraManager &manager, const QRect &frame, QWidget *parent = nullptr);
    ~VirtualCameraSettingView() override;

    QString windowTitle() const override;
    QWidget *windowContent() override { return this; }

    void actionInstall();
    void actionUnInstall();
    void test();

    QString message() const;
    QPushButton *installButton() const { return installButton_; }
    QPushButton *uninstallButton() const { return uninstallButton_; }
    QPushButton *testButton() const { return testButton_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void retranslate();
    // Starts a press: the earlier one's outcome will no longer be shown.
    std::uint64_t beginTask() { return ++task; }
    void show(std::uint64_t press, const QString &text);

    output::VirtualCameraManager &manager;
    QLineEdit *textField = nullptr;
    QPushButton *installButton_ = nullptr;
    QPushButton *uninstallButton_ = nullptr;
    QPushButton *testButton_ = nullptr;
    std::uint64_t task = 0; // number of the newest install or uninstall press
    std::unique_ptr<output::VirtualCameraExtension> cameraExtension;
};

} // namespace pravelo::shell
