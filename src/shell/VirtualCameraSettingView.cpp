/*
 * Shows the virtual camera's message line and buttons and carries the outcome of each press to
 * that line. An install press takes a number from beginTask(), searches on a pool thread, returns
 * to the main thread through the application's event queue, and runs the installer if the camera
 * was not found; an uninstall press goes to the installer directly. Both end in show(), which
 * compares the number it is given with the newest one.
 */
#include "shell/VirtualCameraSettingView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

#include "output/virtualcamera/OperationLog.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "uikit/L10n.h"

namespace pravelo::shell {

using output::ExtensionError;
using pravelo::log::Level;
namespace L10n = uikit::L10n;

namespace {

constexpr int kCameraButtonWidth = 80;
constexpr int kCameraButtonHeight = 30;
constexpr int kButtonMargin = 30;

} // namespace

VirtualCameraSettingView::VirtualCameraSettingView(output::VirtualCameraManager &manager, const QRect &frame,
                                                   QWidget *parent)
    : QWidget(parent), manager(manager),
      cameraExtension(std::make_unique<output::VirtualCameraExtension>(manager.extensionConfig()))
{
    // Sets the size that layoutControls() reads below. Qt delivers a hidden widget's resize event
    // only when the widget is shown, so the constructor lays the controls out itself, once
    // buildControls() has made them.
    setGeometry(frame);
    buildControls();
    layoutControls();
}

// Defined here, where VirtualCameraExtension is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
VirtualCameraSettingView::~VirtualCameraSettingView() = default;

QString VirtualCameraSettingView::windowTitle() const
{
    return L10n::virtualCamera.text();
}

void VirtualCameraSettingView::buildControls()
{
    // The message is black: the panel keeps a light background of its own, or the message would
    // vanish in the studio's dark appearance.
    QPalette light = palette();
    light.setColor(QPalette::Window, QColor(0xEC, 0xEC, 0xEC));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Button, QColor(0xF8, 0xF8, 0xF8));
    light.setColor(QPalette::ButtonText, Qt::black);
    setPalette(light);
    setAutoFillBackground(true);

    textField = new QLineEdit(QStringLiteral("This is show some message!"), this);
    textField->setReadOnly(true);
    textField->setFrame(false);
    textField->setFocusPolicy(Qt::NoFocus);
    textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: black; }"));

    installButton_ = new QPushButton(this);
    connect(installButton_, &QPushButton::clicked, this, &VirtualCameraSettingView::actionInstall);
    uninstallButton_ = new QPushButton(this);
    connect(uninstallButton_, &QPushButton::clicked, this, &VirtualCameraSettingView::actionUnInstall);
    testButton_ = new QPushButton(QStringLiteral("test"), this);
    connect(testButton_, &QPushButton::clicked, this, &VirtualCameraSettingView::test);
    for (QPushButton *button : {installButton_, uninstallButton_, testButton_})
        button->setFixedSize(kCameraButtonWidth, kCameraButtonHeight);
    // Gives the install and uninstall buttons their first text; the test button's is a fixed
    // literal, so a language change leaves it alone.
    retranslate();
}

void VirtualCameraSettingView::retranslate()
{
    installButton_->setText(L10n::install.text());
    uninstallButton_->setText(L10n::uninstall.text());
}

void VirtualCameraSettingView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void VirtualCameraSettingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

// Each control keeps its distance to the panel's edges.
void VirtualCameraSettingView::layoutControls()
{
    // At 600 x 400 the buttons' top is 400 - 30 - 30 = 340, and their left edges are 30, 260 and
    // 490.
    const int buttonTop = height() - kButtonMargin - kCameraButtonHeight;
    textField->setGeometry(10, 40, width() - 20, 40);
    installButton_->move(kButtonMargin, buttonTop);
    uninstallButton_->move(width() - kButtonMargin - kCameraButtonWidth, buttonTop);
    testButton_->move((width() - kCameraButtonWidth) / 2, buttonTop);
}

QString VirtualCameraSettingView::message() const
{
    return textField ? textField->text() : QString();
}

// Drops the outcome of an older press: if install is press 1 and uninstall press 2, only calls
// carrying 2 still change the line. The name hides QWidget::show(), so calling that one on this
// type needs a QWidget pointer or reference.
void VirtualCameraSettingView::show(std::uint64_t press, const QString &text)
{
    if (press == task && textField)
        textField->setText(text);
}

void VirtualCameraSettingView::actionInstall()
{
    const std::uint64_t press = beginTask();
    QPointer<VirtualCameraSettingView> self(this);
    // Copied out here because the worker must not look through the QPointer: the view can be
    // destroyed on the main thread meanwhile. The manager has to outlive the search.
    output::VirtualCameraManager *camera = &manager;
    // The device search opens video nodes: off the main thread, so the window never waits on one.
    QThreadPool::globalInstance()->start([self, camera, press] {
        const bool installed = camera->isInstalled();
        // Posted to the application object, not to the view, which may be gone by now; the check
        // of self then runs on the main thread, where the view is destroyed.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, press, installed] {
            if (!self)
                return;
            if (installed) {
                self->show(press, QStringLiteral("Install successed!"));
                return;
            }
            self->cameraExtension->installExtension([self, press](const std::optional<ExtensionError> &error) {
                if (!self)
                    return;
                if (error) {
                    PV_VCAM_LOG(Level::Error, "actionInstall", "Install faild: {}", error->description().toStdString());
                    self->show(press, error->localizedDescription);
                    return;
                }
                self->show(press, QStringLiteral("Install successed!"));
            });
        }, Qt::QueuedConnection);
    });
}

void VirtualCameraSettingView::actionUnInstall()
{
    const std::uint64_t press = beginTask();
    QPointer<VirtualCameraSettingView> self(this);
    cameraExtension->uninstallExtension([self, press](const std::optional<ExtensionError> &error) {
        if (!self)
            return;
        if (error) {
            PV_VCAM_LOG(Level::Error, "actionUnInstall", "UnInstall faild!");
            self->show(press, error->localizedDescription);
            return;
        }
        self->show(press, QStringLiteral("After uninstalling the driver, you need to restart the computer."));
    });
}

// Takes no press number, so it neither changes the message line nor displaces the outcome of a
// running install or uninstall.
void VirtualCameraSettingView::test()
{
    manager.sinkStream().start();
}

} // namespace pravelo::shell
