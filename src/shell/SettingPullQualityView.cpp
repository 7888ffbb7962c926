/*
 * Shows four presets with their bitrates and applies a clicked one to the settings and the
 * cameras. The preset's position in presetKeys() ties everything together: it picks the bitrate
 * texts, the row and the stored number. A click first asks the running jobs, then moves the mark,
 * stores the index, restarts the streams and announces the change, in that order.
 */
#include "shell/SettingPullQualityView.h"

#include <QJsonObject>

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "shell/SettingLanternView.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewUtility.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using devices::StudioSettings;

namespace {

// A bitrate of a preset in kbit/s as the row shows it, or "-" when the preset has none.
QString bitrateText(const QJsonObject &preset, const char *key, bool megabits)
{
    // A missing key gives an undefined value, which is no number and so ends as "-". Otherwise
    // 2500 reads "2.5Mbps" as megabits, and 128 reads "128kbps".
    const QJsonValue value = preset.value(QLatin1String(key));
    if (!value.isDouble())
        return QStringLiteral("-");
    const qint64 kbps = value.toInteger();
    return megabits ? QString::asprintf("%.1fMbps", static_cast<double>(kbps) / 1000.0)
                    : QString::asprintf("%dkbps", static_cast<int>(kbps));
}

} // namespace

const QStringList &SettingPullQualityView::presetKeys()
{
    // The order is part of the stored setting: 0 means 1080p and 3 means 360p. Moving an entry
    // would give settings already stored another meaning.
    static const QStringList keys = {QStringLiteral("1080p"), QStringLiteral("720p"), QStringLiteral("480p"),
                                     QStringLiteral("360p")};
    return keys;
}

SettingPullQualityView::SettingPullQualityView(StudioSettings &settings, devices::QVConnectedService *cameras,
                                               const RunningJobs &jobs, QWidget *parent)
    : BaseSettingView(parent), settings_(settings), cameras_(cameras), jobs_(jobs)
{
    setupUI();
}

void SettingPullQualityView::setupUI()
{
    const QJsonObject presets = settings_.liveStreamInfo();
    for (const QString &key : presetKeys()) {
        // A preset absent from the settings becomes an empty object here, so both lists still get
        // one entry per key and stay in step with the rows.
        const QJsonObject preset = presets.value(key).toObject();
        videoQualitys_ << bitrateText(preset, StudioSettings::kVideoBitrate, true);
        audioQualitys_ << bitrateText(preset, StudioSettings::kAudioBitrate, false);
    }
    const std::uint64_t stored = settings_.pullQuality();
    for (int i = 0; i < presetKeys().size(); ++i) {
        const QString &key = presetKeys().at(i);
        // The four texts go in with one arg() call, so a percent sign inside one of them is not
        // taken for a placeholder.
        const QString detail = QStringLiteral("%1:%2\n%3:%4")
                                   .arg(L10n::mediaVideo.text(), videoQualitys_.at(i), L10n::baseAudio.text(),
                                        audioQualitys_.at(i));
        auto *row = new SettingLanternCell(key, key, detail, this);
        row->iconLabel()->defaultBackColor = uikit::colorFromHexString("#43637C");
        row->iconLabel()->selectedBackColor = uikit::colorFromHexString("#3BABF5");
        row->iconLabel()->refreshAppearance();
        setRadioImages(row);
        connect(row, &QAbstractButton::clicked, this, [this, row, i] { rowClicked(row, i); });
        rows_.append(row);
        // A stored value of 4 or more matches no row and leaves selecetedCell_ null.
        if (stored == static_cast<std::uint64_t>(i)) {
            row->toggleSelected();
            selecetedCell_ = row;
        }
    }
}

void SettingPullQualityView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    const int top = titleLine()->geometry().top();
    for (int i = 0; i < rows_.size(); ++i)
        rows_.at(i)->setGeometry(0, top + i * rowHeight, width(), rowHeight);
}

void SettingPullQualityView::rowClicked(SettingLanternCell *row, int index)
{
    // Asked on each click, before anything changes; `jobs_` is a reference and must outlive the
    // page.
    if (jobs_.isLiving() || jobs_.isRecording()) {
        // The row flipped itself on the click: flip it back, so every row stays as it was.
        row->toggleSelected();
        uikit::ViewUtility::showToastFail(L10n::streamInputChangeTip.text());
        return;
    }
    if (selecetedCell_)
        selecetedCell_->toggleSelected();
    selecetedCell_ = row;
    // Stored before the loop below, so the preset is already in the settings when the streams
    // start.
    settings_.setPullQuality(static_cast<std::uint64_t>(index));
    if (!cameras_)
        return;
    for (const devices::EntityPtr &camera : cameras_->connectedDevices())
        camera->streamStart();
    cameras_->postResolutionChanged();
}

} // namespace pravelo::shell
