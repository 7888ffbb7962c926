#include "camerasettings/CameraSettingButtonView.h"

#include "camerasettings/SettingRows.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kSideMargin = 25;
constexpr int kIllustrationTop = 63;
constexpr int kIllustrationWidth = 720; // the drawing's own size
constexpr int kIllustrationHeight = 200;
constexpr int kTipHeight = 30;
constexpr int kActions[] = {1, 3, 0};
} // namespace

CameraSettingButtonView::CameraSettingButtonView(CameraSettingManager &manager, const EntityPtr &camera,
                                                 QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      titles_{uikit::localized("camSetActRecord"), uikit::localized("camSetActWifi"), uikit::localized("camSetActNone")}
{
    setupUI();
    connect(&camera_, &PageCamera::left, this, &CameraSettingButtonView::disableRows);
}

int CameraSettingButtonView::rowForAction(int action)
{
    return action == 3 ? 1 : action == 0 ? 2 : 0;
}

int CameraSettingButtonView::actionOfRow(int row)
{
    return kActions[row];
}

void CameraSettingButtonView::setupUI()
{
    illustration_ = new uikit::AppImageView(QStringLiteral("camera_set_backbutton"), this);
    QLabel *tip = uikit::settingLabel(this, 14);
    tip->setText(uikit::localized("camSetBtnActTip"));
    tip_ = tip;
    layoutIllustration();

    SettingStack stack(this, kIllustrationTop + kIllustrationHeight + kTipHeight, 0);
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    for (int i = 0; i < titles_.size(); ++i) {
        SettingLanternCell *row = makeSettingRow(titles_[i], QString(), stack.view());
        row->rightBtn()->defaultImage = uikit::appImage(QStringLiteral("setting_single_chose"));
        row->rightBtn()->selectedImage = uikit::appImage(QStringLiteral("setting_single_chose_sel"));
        row->rightBtn()->refreshAppearance();
        // The row has flipped itself by the time this runs (its own handler is connected first).
        connect(row, &QAbstractButton::clicked, this, [this, row, i] { actionChosen(row, i); });
        stack.add(row, kSettingRowHeight);
        rows_.append(row);
    }
    if (!info) {
        disableRows();
        return;
    }
    selecetedCell_ = rows_[rowForAction(info->action)];
    selecetedCell_->toggleSelected();
}

void CameraSettingButtonView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    layoutIllustration();
}

void CameraSettingButtonView::layoutIllustration()
{
    if (!illustration_)
        return;
    // The drawing keeps its own size, centred: a page narrower than it cuts only its empty sides.
    illustration_->setGeometry((width() - kIllustrationWidth) / 2, kIllustrationTop, kIllustrationWidth,
                              kIllustrationHeight);
    tip_->setGeometry(kSideMargin, kIllustrationTop + kIllustrationHeight, width() - 2 * kSideMargin, kTipHeight);
}

void CameraSettingButtonView::actionChosen(SettingLanternCell *cell, int index)
{
    if (selecetedCell_)
        selecetedCell_->toggleSelected();
    selecetedCell_ = cell;
    const int action = actionOfRow(index);
    if (QVDeviceBaseInfo *info = camera_.baseInfo())
        info->action = action;
    camera_.send(11007, QJsonObject{{QStringLiteral("action"), action}});
}

void CameraSettingButtonView::disableRows()
{
    for (SettingLanternCell *row : std::as_const(rows_)) {
        row->setRowEnabled(false);
        row->rightBtn()->setEnabled(false);
    }
}

} // namespace pravelo::camerasettings
