/*
 * Lists a camera's three microphone sources and marks the one the camera reports, using the row
 * index itself as the reported number. The constructor fills the titles, then setupUI builds a row
 * per title, shows the base info's present value and subscribes to its later changes; both ways
 * end in showMic. No copy of the choice is kept: the markers' isSelected flags are the state,
 * which markedRow reads back. addMicTapped and showInAlert both check for a camera before they
 * hand its name and a new page to showPageDialog.
 */
#include "camerasettings/CameraMicListView.h"

#include "camerasettings/CameraMicSetView.h"
#include "camerasettings/SettingRows.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QVBoxLayout>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::SettingLanternCell;

namespace {
constexpr int kMarkerLeft = 25;
constexpr int kMarkerWidth = 300;

// A source row: the marker and its text where the list wants them, the separator on the lower edge.
class MicSourceRow : public SettingLanternCell {
public:
    explicit MicSourceRow(const QString &text, QWidget *parent) : SettingLanternCell(text, QString(), QString(), parent)
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class lays the row out first, so that the two positions set here are the ones
        // that last.
        SettingLanternCell::resizeEvent(event);
        iconLabel()->setGeometry(kMarkerLeft, (height() - badgeSize) / 2, kMarkerWidth, badgeSize);
        // At the list's row height of 60 this is min(60, 59) = 59, the last pixel line inside the
        // row; a line at 60 would fall outside and not be drawn.
        lineV()->setGeometry(lineV()->x(), std::min(CameraMicListView::kRowHeight, height() - 1), lineV()->width(), 1);
    }
};
} // namespace

CameraMicListView::CameraMicListView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseSettingView(parent),
      camera_(manager, camera),
      titles_{uikit::localized("audioInternalMics"), uikit::localized("audioWirelessMics"),
              uikit::localized("audioCordedMicrophone")}
{
    // setupUI takes its number of rows from titles_, so it can run only after the initialiser
    // list.
    setupUI();
}

void CameraMicListView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    titleLine()->hide(); // the dialog's title bar carries the camera's name
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (int i = 0; i < titles_.size(); ++i) {
        auto *row = new MicSourceRow(titles_[i], this);
        uikit::CustomButton *marker = row->iconLabel();
        marker->setAlignment(Qt::AlignLeft);
        marker->defaultImage = uikit::appImage(QStringLiteral("camera_set_point"));
        marker->selectedImage = uikit::appImage(QStringLiteral("camera_set_point_sel"));
        marker->refreshAppearance();
        row->setRowEnabled(false); // the rows only show; clicking one does nothing
        row->setCanSelected(false);
        if (i == kWirelessRow) {
            uikit::CustomButton *add = row->rightBtn();
            add->setTitle(QStringLiteral("+") + uikit::localized("audioAddWirelessMicphone"));
            add->defaultTitleColor = uikit::colorFromHexString("#2D9BFF");
            add->refreshAppearance();
            connect(add, &QAbstractButton::clicked, this, [this] { addMicTapped(); });
        }
        row->setFixedHeight(kRowHeight);
        stack->addWidget(row);
        rows_.append(row);
    }
    stack->addStretch();
    layoutRowsWhenShown(rows_);
    const QVDeviceBaseInfo *info = camera_.baseInfo();
    if (!info)
        return;
    // Without this first call the list would show no marker until the next change, since the
    // signal below brings only changes.
    showMic(info->mic);
    // The model may be written on another thread; the rows change here, on the page's thread.
    connect(info, &QVDeviceBaseInfo::micChanged, this, [this](int mic) { showMic(mic); });
}

void CameraMicListView::showMic(std::optional<int> mic)
{
    // Goes through the whole list so that the earlier marker is cleared in the same pass: 1 gives
    // off, on, off, while 3 or an empty value leaves every marker off. The empty case is tested
    // before the value is read.
    for (int i = 0; i < rows_.size(); ++i) {
        uikit::CustomButton *marker = rows_[i]->iconLabel();
        marker->isSelected = mic && *mic == i;
        marker->refreshAppearance();
    }
}

std::optional<int> CameraMicListView::markedRow() const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i]->iconLabel()->isSelected)
            return i;
    return std::nullopt;
}

uikit::AlertView *CameraMicListView::addMicTapped()
{
    const EntityPtr camera = camera_.camera();
    if (!camera || !camera_.manager()) {
        PV_LOG_INFO("Microphone pairing not opened: the camera of this list is gone");
        return nullptr;
    }
    return showPageDialog(camera->deviceName(), new CameraMicSetView(*camera_.manager(), camera));
}

uikit::AlertView *CameraMicListView::showInAlert(CameraSettingManager &manager)
{
    const EntityPtr camera = manager.currentDevice();
    if (!camera) {
        PV_LOG_INFO("Microphone list not opened: no camera is chosen");
        return nullptr;
    }
    return showPageDialog(camera->deviceName(), new CameraMicListView(manager, camera));
}

} // namespace pravelo::camerasettings
