/*
 * Turns a row's index into a latency level and back: row 0 is level 1, row 2 is level 3. The
 * constructor builds the rows and marks the one that fits the stored level, and each resize places
 * them below the title. The pointer to the chosen row is what lets a click take the mark off the
 * row chosen before.
 */
#include "shell/SettingLanternView.h"

#include "devices/QVConnectedService.h"
#include "devices/StudioSettings.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;

// Both images are assigned before the one refresh, so the row is redrawn with the new pair. The
// quality page uses this too.
void setRadioImages(SettingLanternCell *row)
{
    row->rightBtn()->defaultImage = uikit::appImage(QStringLiteral("setting_single_chose"));
    row->rightBtn()->selectedImage = uikit::appImage(QStringLiteral("setting_single_chose_sel"));
    row->rightBtn()->refreshAppearance();
}

SettingLanternView::SettingLanternView(devices::StudioSettings &settings, devices::QVConnectedService *cameras,
                                       QWidget *parent)
    : BaseSettingView(parent), settings_(settings), cameras_(cameras)
{
    // Called here because a virtual call from the base constructor would not reach this class's
    // override.
    setupUI();
}

void SettingLanternView::setupUI()
{
    const QStringList titles = {L10n::globalSetLatencyHigh.text(), L10n::globalSetLatencyStandard.text(),
                                L10n::globalSetLatencyLow.text()};
    const QStringList details = {L10n::globalSetLatencyHighTip.text(), L10n::globalSetLatencyStandardTip.text(),
                                 L10n::globalSetLatencyLowTip.text()};
    const qint64 stored = settings_.pullLantern();
    for (int i = 0; i < titles.size(); ++i) {
        auto *row = new SettingLanternCell(titles.at(i), details.at(i), this);
        setRadioImages(row);
        connect(row, &QAbstractButton::clicked, this, [this, row, i] { rowClicked(row, i); });
        rows_.append(row);
        // A stored 2 marks row 1 (standard). When nothing matches, selecetedCell_ stays null,
        // which rowClicked() checks for.
        if (i == stored - 1) {
            row->toggleSelected();
            selecetedCell_ = row;
        }
    }
    bottomLine_ = settingSeparator(this);
}

void SettingLanternView::resizeEvent(QResizeEvent *event)
{
    BaseSettingView::resizeEvent(event);
    // The first row's separator lies on the title's separator.
    const int top = titleLine()->geometry().top();
    for (int i = 0; i < rows_.size(); ++i)
        rows_.at(i)->setGeometry(0, top + i * rowHeight, width(), rowHeight);
    // With three rows of 112 the line lies 336 below the first row's top.
    bottomLine_->setGeometry(25, top + static_cast<int>(rows_.size()) * rowHeight, width() - 50, 1);
}

void SettingLanternView::rowClicked(SettingLanternCell *row, int index)
{
    // The row has flipped itself already; the one chosen before lets go (the same row flips back).
    if (selecetedCell_)
        selecetedCell_->toggleSelected();
    selecetedCell_ = row;
    const int level = index + 1;
    settings_.setPullLantern(level);
    if (!cameras_)
        return;
    for (const devices::EntityPtr &camera : cameras_->connectedDevices())
        if (devices::QVTcpDevice *session = camera->tcpDevice())
            session->latency(level, {});
}

} // namespace pravelo::shell
