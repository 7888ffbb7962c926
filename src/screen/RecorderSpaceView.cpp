/*
 * Turns a storage's byte counts and a bit rate into a usage bar, a size text and either a time or
 * a notice. The calls go in order: updateSpace stores the counts and chooses between the bar with
 * its texts and the notice, then updateRecordTime works from those stored counts. As updateSpace
 * empties the time text, a new prediction has to follow each change of the counts. The static
 * helpers keep no state, so they also serve without a view.
 */
#include "screen/RecorderSpaceView.h"
#include "screen/ScreenLabels.h"

#include "devices/QVDeviceBaseInfo.h"

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/RectSlider.h"
#include "uikit/ViewExtensions.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace pravelo::screen {

namespace {

constexpr int kSpaceSide = 25;
constexpr int kBarHeight = 4;

// Starts hidden, because there is no storage to describe until updateSpace has run.
QLabel *label(QWidget *parent, int pixelSize)
{
    QLabel *made = whiteLabelOfSize(parent, pixelSize);
    made->hide();
    return made;
}

} // namespace

RecorderSpaceView::RecorderSpaceView(QWidget *parent)
    : uikit::BaseView(QRect(0, 0, 442, 700), parent),
      progressView_(new uikit::RectProgressBar(QRect(0, 0, 200, kBarHeight), this)), spaceLabel_(label(this, 14)),
      timeLabel_(label(this, 12)),
      noSpaceTipBtn_(new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    progressView_->setEmptyColor(QColor(216, 216, 216));
    progressView_->setTintColor(QColor(45, 157, 255));
    QFont font = noSpaceTipBtn_->font();
    font.setPixelSize(12);
    noSpaceTipBtn_->setFont(font);
    noSpaceTipBtn_->defaultTitleColor = Qt::red;
    noSpaceTipBtn_->defaultImage = uikit::appImage(QStringLiteral("live_state_fail"));
    noSpaceTipBtn_->setAlignment(Qt::AlignLeft);
    noSpaceTipBtn_->setAttribute(Qt::WA_TransparentForMouseEvents); // a notice, nothing to press
    // The first state matches total_ being 0: the notice is up, and the bar is hidden like the two
    // labels.
    showTip("recordNoSdCard");
    progressView_->hide();
    layoutParts();
}

void RecorderSpaceView::resizeEvent(QResizeEvent *event)
{
    uikit::BaseView::resizeEvent(event);
    layoutParts();
}

void RecorderSpaceView::layoutParts()
{
    const int barWidth = std::max(0, width() - 2 * kSpaceSide);
    progressView_->setGeometry(kSpaceSide, 0, barWidth, kBarHeight);
    const int spaceHeight = spaceLabel_->sizeHint().height();
    spaceLabel_->setGeometry(kSpaceSide, kBarHeight + 8, barWidth, spaceHeight);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 5. A 17 high label at 12 has bottom() 28, which puts the time row at 34.
    const int timeTop = spaceLabel_->geometry().bottom() + 1 + 5;
    timeLabel_->setGeometry(kSpaceSide, timeTop, barWidth, timeLabel_->sizeHint().height());
    // The notice takes the same row as the time text, so whoever shows one has to hide the other.
    noSpaceTipBtn_->setGeometry(kSpaceSide, timeTop, barWidth, std::max(20, timeLabel_->height()));
    // The bar's fill follows the new width.
    progressView_->updateProgress(progressView_->doubleValue);
}

void RecorderSpaceView::showTip(const char *key)
{
    noSpaceTipBtn_->setTitle(uikit::localized(key));
    noSpaceTipBtn_->refreshAppearance();
    noSpaceTipBtn_->show();
}

// The unit is chosen before rounding: 999,999,999 bytes read "1000.00 MB", one byte more reads
// "1.00 GB".
QString RecorderSpaceView::sizeText(std::int64_t bytes)
{
    if (bytes > 999'999'999)
        return QString::asprintf("%.2f %s", static_cast<double>(bytes) / 1e9, "GB");
    return QString::asprintf("%.2f %s", static_cast<double>(bytes) / 1e6, "MB");
}

std::optional<double> RecorderSpaceView::recordSeconds(std::int64_t used, std::int64_t total,
                                                       std::int64_t videoBitrateKbps)
{
    if (videoBitrateKbps <= 0)
        return std::nullopt;
    // Both counts become doubles before the subtraction, so extreme values cannot overflow an
    // integer.
    const double freeBytes = std::max(0.0, static_cast<double>(total) - static_cast<double>(used));
    // Kilobits per second times 1000 / 8 gives bytes per second: at 8000 that is 1,000,000, so 6
    // GB free last 6000 seconds.
    return freeBytes / (static_cast<double>(videoBitrateKbps) * 1000.0 * 0.125);
}

// Two digits are a minimum width and hours do not roll over into days: 3725 gives "01:02:05",
// 360000 gives "100:00:00".
QString RecorderSpaceView::clockText(std::int64_t s)
{
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

void RecorderSpaceView::updateSpace(std::int64_t used, std::int64_t total)
{
    // Also puts the text back after an earlier "recordNotStorage"; with a total below 1 this
    // notice is what stays visible.
    showTip("recordNoSdCard");
    spaceLabel_->hide();
    timeLabel_->hide();
    progressView_->hide();
    if (total >= 1) {
        noSpaceTipBtn_->hide();
        spaceLabel_->show();
        timeLabel_->show();
        progressView_->show();
    }
    total_ = total;
    used_ = used;
    progressView_->maxValue = static_cast<double>(total);
    progressView_->doubleValue = static_cast<double>(used);
    progressView_->updateProgress(progressView_->doubleValue);
    spaceLabel_->setText(sizeText(used) + QStringLiteral(" / ") + sizeText(total));
    timeLabel_->clear();
}

bool RecorderSpaceView::updateRecordTime(std::int64_t videoBitrateKbps)
{
    if (total_ < 1)
        return false;
    const std::optional<double> seconds = recordSeconds(used_, total_, videoBitrateKbps);
    if (!seconds) {
        // Nothing to tell about the room: no time, and no notice that would blame the storage.
        timeLabel_->hide();
        return false;
    }
    // The limit itself lives in QVDeviceBaseInfo, not here. On this path the bar and the sizes
    // stay visible and only the time gives way to the notice.
    if (!devices::QVDeviceBaseInfo::leavesRoomToRecord(*seconds)) {
        timeLabel_->hide();
        showTip("recordNotStorage");
        return false;
    }
    // An earlier call may have left the notice up; a lower bit rate can bring the time back
    // without a new updateSpace.
    noSpaceTipBtn_->hide();
    spaceLabel_->show();
    timeLabel_->show();
    // The cast drops fractions of a second; the cap keeps the value well inside the integer's
    // range, beyond which the conversion would be undefined.
    const auto whole = static_cast<std::int64_t>(std::min(*seconds, 1e15));
    timeLabel_->setText(uikit::localized("recordPreditTime") + clockText(whole));
    return true;
}

} // namespace pravelo::screen
