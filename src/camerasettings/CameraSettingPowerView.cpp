/*
 * Builds the three power rows and turns each tap into a change of the camera's model followed by a
 * command. The first row opens a popover menu whose chosen index comes back to autoOffChosen().
 * The other two are switches that share switchTapped(), told apart by the model field and command
 * code bound to each button. Titles, details and rows are matched by position, so the auto
 * turn-off row has to stay at index 0. disableControls() ends input when there is no camera or it
 * leaves.
 */
#include "camerasettings/CameraSettingPowerView.h"

#include "camerasettings/SettingRows.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kPowerTop = 63;
constexpr int kRowSpacing = 8;
constexpr int kSettingRowWithDetailHeight = 70;
// From this idle time on the button says "never": the menu's longest choice is 7200 s.
constexpr int kLongestShownStandby = 7260;
const char *const kChoiceColor = "#3BABF5";
} // namespace

CameraSettingPowerView::CameraSettingPowerView(CameraSettingManager &manager, const EntityPtr &camera,
                                               QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      titles_{uikit::localized("camSetPowerAutoOff"), uikit::localized("camSetPowerToUsb"),
              uikit::localized("camSetPowerFromUsb")}
{
    // Runs in the body because the rows need camera_ and titles_ already initialised. The virtual
    // call resolves to this class's own setupUI(), as a constructor does not reach further
    // overrides.
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingPowerView::disableControls);
}

QString CameraSettingPowerView::autoOffText(int autoTurnOff, int standbyTime)
{
    // Both values must agree for a time to show. With the turn-off on, 900 s gives 15 and 7259 s
    // still gives 120, as the division drops the remainder; 7260 s reads "never", and so does any
    // time while autoTurnOff is 0.
    if (standbyTime < kLongestShownStandby && autoTurnOff != 0)
        return QString::asprintf("%d", standbyTime / 60) + uikit::localized("globalSetRecordTimeUnit");
    return uikit::localized("camSetPowerAutoOffNever");
}

QStringList CameraSettingPowerView::autoOffMenuTexts()
{
    QStringList texts;
    // Built straight from kAutoOffChoices, so a menu index is also an index into that table;
    // autoOffChosen() relies on this.
    for (const AutoOffChoice &choice : kAutoOffChoices)
        texts << (choice.on ? QString::number(choice.minutes) + uikit::localized("globalSetRecordTimeUnit")
                            : uikit::localized("camSetPowerAutoOffNever"));
    return texts;
}

void CameraSettingPowerView::setupUI()
{
    SettingStack stack(this, kPowerTop, kRowSpacing);
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    // One entry per title: a shorter list would be read past its end in the loop below.
    const QStringList details{QString(), QString(), uikit::localized("camSetPowerFromUsbTip")};
    for (int i = 0; i < titles_.size(); ++i) {
        SettingLanternCell *row = makeSettingRow(titles_[i], details[i], stack.view());
        row->setRowEnabled(false); // only the right button reacts
        uikit::CustomButton *button = row->rightBtn();
        if (i == 0) {
            // Without a model both values are passed as 0, which shows "never".
            button->setTitle(autoOffText(info ? info->autoTurnOff : 0, info ? info->standbyTime : 0));
            button->defaultTitleColor = button->selectedTitleColor = uikit::colorFromHexString(kChoiceColor);
            button->defaultImage = button->selectedImage = uikit::appImage(QStringLiteral("setting_arrow_down"));
            button->setImagePosition(uikit::CustomButton::ImagePosition::right);
            button->refreshAppearance();
            connect(button, &QAbstractButton::clicked, this, &CameraSettingPowerView::showAutoOffMenu);
        } else {
            // A pointer to member lets one handler serve both switches: row 1 writes powerExternal
            // and sends 16004, row 2 writes startupByUsbCable and sends 16005.
            auto field = i == 1 ? &QVDeviceBaseInfo::powerExternal : &QVDeviceBaseInfo::startupByUsbCable;
            const QVMsgCode code = i == 1 ? 16004 : 16005;
            makeSwitch(button, info && info->*field != 0);
            // The three values are captured by copy, since the loop's locals are gone by the time
            // a tap comes.
            connect(button, &QAbstractButton::clicked, this, [this, row, field, code] { switchTapped(row, field, code); });
        }
        // A detail line needs more than a plain row's height to be read whole.
        stack.add(row, details[i].isEmpty() ? kSettingRowHeight : kSettingRowWithDetailHeight);
        rows_.append(row);
    }
    rows_[0]->lineV()->hide(); // the title line is right above it
    if (!info)
        disableControls();
}

void CameraSettingPowerView::showAutoOffMenu()
{
    auto *menu = new uikit::PopoverView();
    // The member is a QPointer, so it falls back to null by itself once the popover is destroyed.
    autoOffMenu_ = menu;
    menu->show(rows_[0]->rightBtn(), autoOffMenuTexts(), {}, false, kMenuItemWidth,
               [self = QPointer<CameraSettingPowerView>(this)](int index) {
                   if (self)
                       self->autoOffChosen(index);
               });
}

void CameraSettingPowerView::autoOffChosen(int index)
{
    // The index comes from the popover, so it is checked before it is used on the table and on the
    // text list, which have the same length.
    if (index < 0 || index >= static_cast<int>(std::size(kAutoOffChoices)))
        return;
    SettingLanternCell *row = rows_[0];
    row->rightBtn()->setTitle(autoOffMenuTexts()[index]);
    // The new title can be wider or narrower than the old one, so the row's parts are placed
    // again.
    row->layoutParts();
    const AutoOffChoice &choice = kAutoOffChoices[index];
    if (QVDeviceBaseInfo *info = camera_.baseInfo()) {
        // The model takes the same pair that is sent: the 30 minute entry stores and sends on 1
        // with 1800 s, the "never" entry 0 with 0.
        info->autoTurnOff = choice.on;
        info->standbyTime = choice.standbyTime;
    }
    camera_.send(16003, QJsonObject{{QStringLiteral("on"), choice.on}, {QStringLiteral("standbyTime"), choice.standbyTime}});
}

void CameraSettingPowerView::switchTapped(SettingLanternCell *cell, std::int32_t QVDeviceBaseInfo::*field,
                                          QVMsgCode code)
{
    // The button is flipped first and its new state decides the value, so model and command follow
    // what the user sees.
    const bool on = flipSwitch(cell->rightBtn());
    QVDeviceBaseInfo *info = camera_.baseInfo();
    if (!info)
        return;
    info->*field = on ? 1 : 0;
    // The value is read back from the model as the integer 0 or 1, so the dictionary carries a
    // number and not a boolean.
    camera_.send(code, QJsonObject{{QStringLiteral("on"), info->*field}});
}

void CameraSettingPowerView::disableControls()
{
    for (SettingLanternCell *row : std::as_const(rows_))
        row->rightBtn()->setEnabled(false);
    // A menu left open would still offer choices for a camera that has gone. deleteLater() puts
    // the deletion off until control is back in the event loop, which matters if the call comes
    // from one of the menu's own handlers.
    if (autoOffMenu_)
        autoOffMenu_->deleteLater();
}

} // namespace pravelo::camerasettings
