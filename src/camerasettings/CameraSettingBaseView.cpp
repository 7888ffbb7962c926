#include "camerasettings/CameraSettingBaseView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/SettingRows.h"
#include "devices/QVTcpDevice.h"
#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/ViewUtility.h"

#include <QLineEdit>
#include <QPointer>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

CameraSettingBaseView::CameraSettingBaseView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      titles_{uikit::localized("camSetName"), uikit::localized("camSetFormatSdCard"), uikit::localized("basePassword")}
{
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingBaseView::disableActions);
    connect(formatButton(), &QAbstractButton::clicked, this, [this] { formatTapped(); });
    connect(passwordSwitch(), &QAbstractButton::clicked, this, [this] { passwordTapped(); });
}

void CameraSettingBaseView::setupUI()
{
    SettingStack stack(this, kSettingStackTop, kSettingRowSpacing);
    const EntityPtr camera = camera_.camera();
    for (const QString &title : std::as_const(titles_)) {
        SettingLanternCell *row = makeSettingRow(title, QString(), stack.view());
        row->setRowEnabled(false);
        stack.add(row, kSettingRowHeight);
        rows_.append(row);
    }
    rows_[0]->rightBtn()->setTitle(camera ? camera->deviceShortName() : QString());
    uikit::CustomButton *format = rows_[1]->rightBtn();
    format->setTitle(uikit::localized("camSetFormat"));
    format->defaultTitleColor = uikit::colorFromHexString("#2D9BFF");
    format->refreshAppearance();
    passwordCell_ = rows_[2];
    passwordCell_->detailLabel()->setText(uikit::localized("camSetPasswordTip"));
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    makeSwitch(passwordCell_->rightBtn(), info && info->needPassword == 1);
    layoutRowsWhenShown(rows_);
    if (!camera || camera->connectType() == QVDeviceEntity::Usb)
        disableActions();
}

void CameraSettingBaseView::disableActions()
{
    formatButton()->setEnabled(false);
    passwordSwitch()->setEnabled(false);
}

namespace {
using devices::CameraAnswer;

void failed(const QString &camera, CameraAnswer answer) { tellCameraFailure({camera, answer, {}}); }
} // namespace

// ------------------------------------------------------------------------------------ password

uikit::AlertView *CameraSettingBaseView::passwordTapped()
{
    if (!camera_.camera() || !passwordSwitch()->isEnabled())
        return nullptr;
    if (passwordSwitch()->isSelected) {
        turnPasswordOff();
        return nullptr;
    }
    return askNewPassword();
}

void CameraSettingBaseView::turnPasswordOff()
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    if (!camera || !manager)
        return;
    flipSwitch(passwordSwitch()); // off at once; back on if the camera says no
    const QString key = QVTcpDevice::accessPasswordKey(camera->deviceName());
    const QPointer<CameraSettingBaseView> self(this);
    const QPointer<CameraSettingManager> keeper(manager);
    const std::weak_ptr<QVDeviceEntity> weak = camera;
    manager->setAccessPassword(camera, {{"needPassword", 0}, {"password", QString()}},
                               [self, keeper, weak, key, name = camera->deviceShortName()](CameraAnswer answer) {
                                   if (answer != CameraAnswer::Confirmed) {
                                       if (self && !self->passwordSwitch()->isSelected)
                                           flipSwitch(self->passwordSwitch());
                                       failed(name, answer);
                                       return;
                                   }
                                   if (const EntityPtr camera = weak.lock())
                                       camera->baseInfo().needPassword = 0;
                                   if (keeper)
                                       keeper->secrets().remove(key, [](platform::SecretStatus status) {
                                           if (status != platform::SecretStatus::Ok)
                                               PV_LOG_WARN("A camera's old access password could not be removed");
                                       });
                               });
}

uikit::AlertView *CameraSettingBaseView::askNewPassword()
{
    constexpr int kContentWidth = 268;
    constexpr int kFieldWidth = 236;
    constexpr int kFieldHeight = 40;
    constexpr int kLabelHeight = 20;
    auto *content = new QWidget();
    content->resize(kContentWidth, 150);
    const int left = (kContentWidth - kFieldWidth) / 2;
    QList<uikit::PasswordTextField *> fields;
    int top = 0;
    for (const char *caption : {"commonSetPassword", "commonConfirmPassword"}) {
        QLabel *label = uikit::settingLabel(content, 14);
        label->setText(uikit::localized(caption));
        label->setGeometry(left, top, kFieldWidth, kLabelHeight);
        auto *field = new uikit::PasswordTextField(QRect(left, top + kLabelHeight + 4, kFieldWidth, kFieldHeight), content);
        field->maxLength = kPasswordMaxLength;
        field->inputTextfield()->setPlaceholderText(uikit::localized("basePassword"));
        fields << field;
        top += kLabelHeight + 4 + kFieldHeight + 11;
    }

    auto *dialog = new uikit::AlertView();
    dialog->autoRemove = false;
    dialog->show(QString(), QString(), content, uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal, 260);
    if (!dialog->parent()) { // no window to show it in
        delete content;
        delete dialog;
        return nullptr;
    }
    uikit::CustomButton *confirm = dialog->confirmBtn();
    confirm->setEnabled(false);
    const QPointer<uikit::PasswordTextField> first(fields[0]), second(fields[1]);
    const auto check = [first, second, confirm = QPointer<uikit::CustomButton>(confirm)] {
        if (first && second && confirm)
            confirm->setEnabled(first->textFieldStringValue().size() >= kPasswordMinLength &&
                                second->textFieldStringValue().size() >= kPasswordMinLength);
    };
    fields[0]->textDidChange = check;
    fields[1]->textDidChange = check;
    dialog->completionHandler = [self = QPointer<CameraSettingBaseView>(this), first, second,
                                 dialog = QPointer<uikit::AlertView>(dialog)] {
        if (!self || !first || !second)
            return;
        if (first->textFieldStringValue() != second->textFieldStringValue()) {
            uikit::ViewUtility::showToastFail(uikit::localized("basePswNoMatch"));
            return;
        }
        self->setPassword(first->textFieldStringValue(), dialog);
    };
    return dialog;
}

void CameraSettingBaseView::setPassword(const QString &password, uikit::AlertView *dialog)
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    if (!camera || !manager)
        return;
    const QString key = QVTcpDevice::accessPasswordKey(camera->deviceName());
    const QPointer<CameraSettingBaseView> self(this);
    const QPointer<CameraSettingManager> keeper(manager);
    const std::weak_ptr<QVDeviceEntity> weak = camera;
    manager->setAccessPassword(
        camera, {{"needPassword", 1}, {"password", password}},
        [self, keeper, weak, key, password, dialog = QPointer<uikit::AlertView>(dialog),
         name = camera->deviceShortName()](CameraAnswer answer) {
            if (answer != CameraAnswer::Confirmed) {
                failed(name, answer); // the dialog stays for another try
                return;
            }
            if (self && !self->passwordSwitch()->isSelected)
                flipSwitch(self->passwordSwitch());
            if (dialog)
                dialog->dismiss();
            if (keeper)
                keeper->secrets().write(key, password, [](platform::SecretStatus status) {
                    if (status != platform::SecretStatus::Ok)
                        PV_LOG_WARN("A camera's new access password could not be stored");
                });
            if (const EntityPtr camera = weak.lock())
                camera->baseInfo().needPassword = 1;
        });
}

// -------------------------------------------------------------------------------------- format

uikit::AlertView *CameraSettingBaseView::formatTapped()
{
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    const EntityPtr camera = camera_.camera();
    if (!info || !camera || !camera->tcpDevice())
        return nullptr;
    std::optional<QVMsgCode> stop;
    QString message = uikit::localized("camSetFormatAsk");
    if (info->deviceLiving()) {
        stop = 11029;
        message = uikit::localized("camSetFormatAskInfo");
    } else if (info->recordState() == 1) {
        stop = 12004;
        message = uikit::localized("camSetFormatAskInfo");
    } else if (info->totalSpace == 0) {
        uikit::ViewUtility::showToastFail(uikit::localized("camSetFormatNoDetected"));
        return nullptr;
    }
    return askToConfirm(message, [self = QPointer<CameraSettingBaseView>(this), stop] {
        if (self)
            self->stopThenFormat(stop);
    });
}

void CameraSettingBaseView::stopThenFormat(std::optional<QVMsgCode> stopCode)
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    if (!camera || !manager)
        return;
    if (!stopCode) {
        format();
        return;
    }
    const QJsonObject value = *stopCode == 12004 ? QJsonObject{{"state", 0}} : QJsonObject{};
    const std::weak_ptr<QVDeviceEntity> weak = camera;
    manager->request(camera, *stopCode, value,
                     [self = QPointer<CameraSettingBaseView>(this), weak, code = *stopCode,
                      name = camera->deviceShortName()](CameraAnswer answer) {
                         const EntityPtr camera = weak.lock();
                         if (answer != CameraAnswer::Confirmed || !camera) {
                             failed(name, answer);
                             return;
                         }
                         // The camera has stopped: now the model says so.
                         if (code == 11029)
                             camera->baseInfo().setDeviceLiving(false);
                         else
                             camera->baseInfo().setRecordState(0);
                         if (self)
                             self->format();
                     });
}

void CameraSettingBaseView::format()
{
    const EntityPtr camera = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    if (!camera || !manager)
        return;
    // The command's own limit tells a silent camera; the indicator only waits as long.
    uikit::ViewUtility::showLoadingWithTime(kFormatLoadingSeconds, [] {});
    const std::weak_ptr<QVDeviceEntity> weak = camera;
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(kFormatLoadingSeconds));
    manager->request(camera, 11009, {}, limit, [weak, name = camera->deviceShortName()](CameraAnswer answer) {
        if (answer != CameraAnswer::Confirmed) {
            failed(name, answer); // the alert takes the indicator's place
            return;
        }
        uikit::ViewUtility::showToastSuccess(uikit::localized("baseActionSuccessed"));
        if (const EntityPtr camera = weak.lock())
            camera->baseInfo().setUsedSpace(0);
    });
}

} // namespace pravelo::camerasettings
