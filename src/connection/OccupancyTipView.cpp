/*
 * Paints a translucent strip with an icon and one line of text on it. The two children are made
 * once, in the constructor; each resize places them again, and painting fills the whole widget
 * behind them.
 */
#include "connection/OccupancyTipView.h"

#include <QPainter>

#include <algorithm>

#include "connection/ConnectionLooks.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"

namespace pravelo::connection {

using namespace pravelo::uikit;

namespace {
constexpr int kIconSize = 13;
constexpr int kIconLeft = 13;
constexpr int kTextGap = 8;
constexpr int kFontSize = 12;
} // namespace

OccupancyTipView::OccupancyTipView(QWidget *parent)
    : QWidget(parent), iconView_(new AppImageView(QStringLiteral("scan_occupy"), this)),
      textLabel_(displayLabel(this, kFontSize, colorFromHexString(textColor), L10n::connectDeviceOccupy.text()))
{
    // Display only: clicks on the band reach nothing of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OccupancyTipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), colorFromHexString(bandColor, bandAlpha));
}

void OccupancyTipView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    iconView_->setGeometry(kIconLeft, (height() - kIconSize) / 2, kIconSize, kIconSize);
    // The text starts at 13 + 13 + 8 = 34 and takes the rest; a band narrower than that gives it
    // width 0 instead of a negative one.
    const int textLeft = kIconLeft + kIconSize + kTextGap;
    textLabel_->setGeometry(textLeft, 0, std::max(0, width() - textLeft), height());
}

} // namespace pravelo::connection
