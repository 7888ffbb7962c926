/*
 * Lets the user open or close a network camera's stream address and shows it while it is open. A
 * tap on the switch leads either to a dialog with a proposed address or straight to the closing
 * command. Both commands are asynchronous, and the switch changes state only when the camera
 * confirms. The model is the reference: a confirmed answer is written there first, and
 * refreshAddress() then draws the open state from it. Answers may arrive after the page is gone,
 * so the callbacks hold guarded pointers.
 */
#include "camerasettings/CameraSettingRistView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "camerasettings/SettingRows.h"
#include "devices/QVTcpDevice.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kRistTop = 63;
constexpr int kRistRowSpacing = 8;
constexpr int kDialogWidth = 260;

// Matches one character between U+4E00 and U+9FFF anywhere in the text; U+6D41 matches, a Latin
// letter or a full-width colon (U+FF1A) does not. The expression is static so that it is built
// once and not at each keystroke.
bool hasIdeographs(const QString &text)
{
    static const QRegularExpression ideograph(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(ideograph);
}
} // namespace

CameraSettingRistView::CameraSettingRistView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent), camera_(manager, camera)
{
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingRistView::disableControls);
}

void CameraSettingRistView::setupUI()
{
    SettingStack stack(this, kRistTop, kRistRowSpacing);
    ristCell_ = makeSettingRow(uikit::localized("camSetShowStreamAddress"), uikit::localized("camSetShowStreamAddressTip"),
                               stack.view());
    ristCell_->setRowEnabled(false); // only the switch reacts
    ristCell_->lineV()->hide();       // the title line is right above it
    // The switch starts off and the address row hidden; refreshAddress() at the end turns both on
    // if the model says the address is open.
    makeSwitch(ristCell_->rightBtn(), false);
    connect(ristCell_->rightBtn(), &QAbstractButton::clicked, this, &CameraSettingRistView::switchTapped);
    stack.add(ristCell_, kSwitchRowHeight);

    urlCell_ = makeSettingRow(uikit::localized("currentPushAddress"), QString(), stack.view());
    uikit::CustomButton *copy = urlCell_->rightBtn();
    copy->defaultImage = copy->selectedImage = uikit::appImage(QStringLiteral("camera_set_text_copy"));
    copy->setImagePosition(uikit::CustomButton::ImagePosition::right);
    copy->refreshAppearance();
    urlCell_->setRowEnabled(false);
    connect(copy, &QAbstractButton::clicked, this, &CameraSettingRistView::copyAddress);
    stack.add(urlCell_, kSettingRowHeight);
    urlCell_->hide();

    // Needs both cells, so it comes after they are built.
    refreshAddress();
    if (!camera_.camera())
        disableControls();
}

void CameraSettingRistView::refreshAddress()
{
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    // Handles the open state only: with state 0 it leaves the page as it is, and closeAddress()
    // turns the switch off itself.
    if (!info || info->openStreamState == 0)
        return;
    uikit::CustomButton *button = ristCell_->rightBtn();
    button->isSelected = true;
    button->refreshAppearance();
    // The model keeps the address as it was entered; the listener form exists only in the button's
    // title, which is also what copyAddress() reads.
    urlCell_->rightBtn()->setTitle(StreamAddressProposal::listenerForm(info->openStreamUrl));
    urlCell_->show();
    urlCell_->layoutParts();
}

void CameraSettingRistView::switchTapped()
{
    // The tap itself does not flip the switch, so isSelected still tells the last confirmed state
    // and picks the opposite action.
    if (ristCell_->rightBtn()->isSelected)
        closeAddress();
    else
        showAddressInput();
}

void CameraSettingRistView::showAddressInput()
{
    const EntityPtr camera = camera_.camera();
    // The proposal is built from the control connection's host, so without that connection no
    // dialog is opened.
    if (!camera || !camera->tcpDevice())
        return;
    auto *content = new QWidget();
    content->resize(kDialogWidth, 65);
    auto *field = new QLineEdit(content);
    field->setGeometry(15, 35, 230, 30);
    field->setInputMethodHints(Qt::ImhLatinOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: #FFFFFF; font-size: 14px; background: #070E13;"
                                        " border: 1px solid #375184; border-radius: 4px; padding: 0 4px; }"));
    // Input hints do not stop pasted text, so each change is checked. Removing characters changes
    // the text and raises this signal again; the check is then false and ends the recursion. It is
    // connected before setText() so that the proposal passes through it too.
    connect(field, &QLineEdit::textChanged, field, [field](const QString &text) {
        if (hasIdeographs(text))
            uikit::removeChineseCharacters(field);
    });
    field->setText(StreamAddressProposal::propose(camera->tcpDevice()->host(), portCheck_));
    addressField_ = field;

    auto *dialog = new uikit::AlertView();
    addressDialog_ = dialog;
    dialog->show(uikit::localized("camSetShowStreamAddress"), QString(), content, uikit::AlertViewTitleType::nomal,
                 uikit::AlertViewButtonType::nomal, kDialogWidth);
    if (!dialog->parent()) { // no window to show it in
        // The content goes first: if the dialog has already adopted it, its deletion also takes it
        // off the dialog's children, so it is not deleted twice. The two QPointer members turn
        // null by themselves.
        delete content;
        delete dialog;
        return;
    }
    // The text is read when the dialog is completed, so the user's edits to the proposal count.
    dialog->completionHandler = [self = QPointer<CameraSettingRistView>(this), field = QPointer<QLineEdit>(field)] {
        if (self && field)
            self->openAddress(field->text());
    };
}

void CameraSettingRistView::openAddress(const QString &address)
{
    // The address is a reference parameter and must be copied into the callback, which outlives
    // this call. The name is taken now because the camera may have left by the time the answer
    // comes.
    camera_.setOpenStreamAddress(2, address, [self = QPointer<CameraSettingRistView>(this), address,
                                              name = camera_.name()](devices::CameraAnswer answer) {
        if (!self)
            return;
        // A refusal, a silence and an unreachable camera are treated alike: model and page are
        // untouched, so the switch stays off.
        if (answer != devices::CameraAnswer::Confirmed) {
            tellCameraFailure({name, answer, {}});
            return;
        }
        // Written before refreshAddress(), which would return at once if the state were still 0.
        if (QVDeviceBaseInfo *info = self->camera_.baseInfo()) {
            info->openStreamState = 2;
            info->openStreamUrl = address;
        }
        self->refreshAddress();
    });
}

void CameraSettingRistView::closeAddress()
{
    // The address is hidden at once, while the switch stays on until the camera confirms.
    urlCell_->hide();
    camera_.setOpenStreamAddress(0, QString(), [self = QPointer<CameraSettingRistView>(this),
                                                name = camera_.name()](devices::CameraAnswer answer) {
        if (!self)
            return;
        if (answer != devices::CameraAnswer::Confirmed) {
            // The camera still streams at its address: show it again.
            self->refreshAddress();
            tellCameraFailure({name, answer, {}});
            return;
        }
        // State 0 is enough to mark the address closed; the stored URL stays and is ignored by
        // refreshAddress().
        if (QVDeviceBaseInfo *info = self->camera_.baseInfo())
            info->openStreamState = 0;
        uikit::CustomButton *button = self->ristCell_->rightBtn();
        button->isSelected = false;
        button->refreshAppearance();
    });
}

void CameraSettingRistView::copyAddress()
{
    uikit::ViewUtility::showToastSuccess(uikit::localized("liveCopyedShareNow"));
    QGuiApplication::clipboard()->setText(urlCell_->rightBtn()->title());
}

// Also reached from setupUI() when there is no camera; no dialog exists then, so the pointer is
// tested. Dismissing an open dialog keeps its address from being sent to a camera that has left.
void CameraSettingRistView::disableControls()
{
    ristCell_->rightBtn()->setEnabled(false);
    if (addressDialog_)
        addressDialog_->dismiss();
}

} // namespace pravelo::camerasettings
