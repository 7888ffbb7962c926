/*
 * Shows a camera's network name, battery level and storage as three read-only rows. The texts are
 * taken from the model when the rows are built, and a change of used space has the rows deleted
 * and built again, which refreshes the other two values as well. Rows, value labels, titles and
 * texts are matched by index, so their lists have to stay in step. Without a camera the rows keep
 * their titles and show empty values.
 */
#include "camerasettings/CameraSettingStatusView.h"

#include "camerasettings/SettingRows.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QLabel>
#include <QMetaObject>
#include <QResizeEvent>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kSideMargin = 25;
constexpr int kTop = 80; // below the title line
constexpr int kValueWidth = 320;
constexpr int kValueRight = 22;
const char *const kGrey = "#949597";
} // namespace

CameraSettingStatusView::CameraSettingStatusView(const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent),
      camera_(camera.get()),
      titles_{uikit::localized("titleNet"), uikit::localized("camSetBattery"), uikit::localized("camSetStorage")},
      stackView_(new QWidget(this))
{
    setupUI();
    if (camera_) {
        // Queued: the page is built again after the change, never inside the model's setter.
        connect(&camera_->baseInfo(), &QVDeviceBaseInfo::usedSpaceChanged, this, [this] {
            // With the page as context, a rebuild still waiting in the queue is dropped if the
            // page is destroyed first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    }
}

QString CameraSettingStatusView::storageText(const QVDeviceBaseInfo &info)
{
    // The three-argument arg() fills all places in one pass, so a percent sign inside a size text
    // is not taken for another place marker.
    return QStringLiteral("<span style=\"color:#FFFFFF\">%1</span><span style=\"color:%2\"> / %3</span>")
        .arg(info.usedSpaceStr(), QLatin1String(kGrey), info.totalSpaceStr());
}

void CameraSettingStatusView::setupUI()
{
    // setupUI() runs again on each rebuild; without this the new texts would land behind the old
    // ones and the rows would go on showing stale values.
    details_.clear();
    if (camera_) {
        const QVDeviceBaseInfo &info = camera_->baseInfo();
        // Same order as titles_. A battery value of 80 becomes "80%": the last percent sign has no
        // digit after it and stays as text.
        details_ << info.wifiSsid << QStringLiteral("%1%").arg(info.battery) << storageText(info);
    } else {
        details_ << QString() << QString() << QString();
    }
    for (qsizetype i = 0; i < titles_.size(); ++i) {
        SettingLanternCell *row = makeSettingRow(titles_[i], QString(), stackView_);
        // The value in a label of its own at the row's right end: it draws the storage's two colours.
        QLabel *value = uikit::settingLabel(row, 14);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setText(details_[i]);
        values_.append(value);
        row->setRowEnabled(false);
        // On a rebuild the page may already be visible, and a child added to a visible widget
        // stays hidden until it is shown.
        row->show();
        rows_.append(row);
    }
    layoutRows();
}

void CameraSettingStatusView::rebuild()
{
    // The old rows go before the new ones come: the page never shows six.
    for (SettingLanternCell *row : std::as_const(rows_))
        delete row;
    rows_.clear();
    // The labels sit inside the rows and went with them, so their pointers are dropped before
    // layoutRows() could use them.
    values_.clear();
    setupUI();
}

void CameraSettingStatusView::layoutRows()
{
    // For a page 600 wide the rows are 600 - 50 = 550 wide, and a value label starts at 550 - 22 -
    // 320 = 208 and ends at 528.
    const int width = this->width() - 2 * kSideMargin;
    stackView_->setGeometry(kSideMargin, kTop, width,
                            static_cast<int>(rows_.size()) * (kRowHeight + kRowSpacing));
    int y = 0;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        rows_[i]->setGeometry(0, y, width, kRowHeight);
        values_[i]->setGeometry(width - kValueRight - kValueWidth, 0, kValueWidth, kRowHeight);
        y += kRowHeight + kRowSpacing;
    }
}

void CameraSettingStatusView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    layoutRows();
}

} // namespace pravelo::camerasettings
