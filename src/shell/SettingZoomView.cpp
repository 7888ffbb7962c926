/*
 * Builds the page's three slider rows from one table that pairs a title, unit and lower bound with
 * the setting shown. A row reads its setting once, as the page is built, and writes it back
 * through a member pointer when a slider change ends.
 */
#include "shell/SettingZoomView.h"

#include <QVBoxLayout>

#include "devices/StudioSettings.h"
#include "shell/SettingSliderCell.h"
#include "uikit/L10n.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using devices::StudioSettings;

SettingZoomView::SettingZoomView(StudioSettings &settings, QWidget *parent)
    : BaseSettingView(parent),
      settings_(settings)
{
    setupUI();
}

void SettingZoomView::setupUI()
{
    struct Row {
        const uikit::LocalizedString &title;
        double current;
        double minimum;
        const char *unit;
        void (StudioSettings::*store)(double);
    };
    const Row table[] = {
        {L10n::globalSetCropDefault, settings_.zoomSize(), 1.0, "x", &StudioSettings::setZoomSize},
        {L10n::globalSetCropZoom, settings_.zoomTime(), 0.5, "s", &StudioSettings::setZoomTime},
        {L10n::globalSetCropTrans, settings_.zoomMoveTime(), 0.5, "s", &StudioSettings::setZoomMoveTime},
    };
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(25, 90, 25, 0);
    stack->setSpacing(25);
    std::size_t index = 0;
    for (const Row &row : table) {
        // The upper end is 3.0 for all three rows, so zoom runs from 1.0 to 3.0 and the times from
        // 0.5 to 3.0.
        auto *cell = new SettingSliderCell(row.title.text(), QString::fromLatin1(row.unit), 1, row.minimum, 3.0,
                                           row.current, this);
        cell->setFixedHeight(100);
        auto store = row.store;
        // Captures the settings' address and a copy of `store`, since `table` is gone when
        // setupUI() returns.
        cell->sliderEndCallback = [settings = &settings_, store](double value) { (settings->*store)(value); };
        stack->addWidget(cell);
        rows_.at(index++) = cell;
    }
    stack->addStretch(1);
}

} // namespace pravelo::shell
