#include "uikit/SettingLanternCell.h"

#include <QApplication>

#include <cmath>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPointer>

#include "uikit/MacroColor.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {


namespace {

const char *const lineColor = "#31446A";
const char *const chosenColor = "#3BABF5";
const char *const detailColor = "#949597";
constexpr int sideMargin = 25;
constexpr int textWidth = 360;
constexpr int textMaxHeight = 60;

CustomButton *plainButton(QWidget *parent)
{
    return new CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
}

int boundedHeight(const QWidget *view) { return std::min(textMaxHeight, view->sizeHint().height()); }

} // namespace

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel *settingLabel(QWidget *parent, int pixelSize, const QColor &color)
{
    QLabel *label = whiteLabel(parent);
    label->setForegroundRole(QPalette::WindowText); // inside a button it would draw in the button's role
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

QWidget *settingSeparator(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Window); // inside a button it would fill with the button's role
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colorFromHexString(lineColor));
    line->setPalette(palette);
    return line;
}

// ------------------------------------------------------------------------------------------ page

BaseSettingView::BaseSettingView(QWidget *parent)
    : BaseView(QRect(0, 0, pageWidth, pageHeight), parent),
      titleLable_(settingLabel(this, 16)),
      titleLine_(settingSeparator(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(pageWidth, pageHeight);
}

void BaseSettingView::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    const int innerWidth = width() - 2 * sideMargin;
    // The page's title is given after the page is laid out, and again with each language: its
    // line holds every language's letters.
    titleLable_->setGeometry(sideMargin, 25, innerWidth,
                             std::min(50, std::max(lineHeight(titleLable_->font()), titleLable_->sizeHint().height())));
    // The separator lies half a point lower than a whole pixel row allows; it rounds to 62.
    titleLine_->setGeometry(sideMargin, 62, innerWidth, 1);
}

// ------------------------------------------------------------------------------------------- row

SettingLanternCell::SettingLanternCell(const QString &title, const QString &detail, QWidget *parent)
    : SettingLanternCell(QString(), title, detail, parent)
{
}

SettingLanternCell::SettingLanternCell(const QString &iconTitle, const QString &title, const QString &detail,
                                       QWidget *parent)
    : BaseButton(QRect(), parent),
      lineV_(settingSeparator(this)),
      iconLabel_(plainButton(this)),
      titleLable_(settingLabel(this, 14)),
      detailLabel_(settingLabel(this, 12, colorFromHexString(detailColor))),
      rightBtn_(plainButton(this))
{
    setCheckable(false); // the selection is the row's own, not the button's checked state
    QFont badgeFont = QApplication::font();
    badgeFont.setPixelSize(12);
    iconLabel_->setFont(badgeFont);
    iconLabel_->cornerRadius = 6;
    iconLabel_->setAlignment(Qt::AlignHCenter);
    iconLabel_->setTitle(iconTitle);
    titleLable_->setText(title);
    detailLabel_->setText(detail);
    setupUI();
    setupEvents();
}

void SettingLanternCell::setupUI()
{
    setText(QString());
    hasBadge_ = !iconLabel_->title().isEmpty();
    iconLabel_->setVisible(hasBadge_);
    layoutParts();
}

void SettingLanternCell::setupEvents()
{
    // The row's own toggle is connected first, so every owner connected later sees the new state.
    connect(this, &QAbstractButton::clicked, this, [this] { toggleSelected(); });
    connect(rightBtn_, &QAbstractButton::clicked, this, [this] {
        if (rowEnabled_)
            click();
    });
}

void SettingLanternCell::toggleSelected()
{
    if (!canSelected_)
        return;
    selected_ = !selected_;
    rightBtn_->isSelected = !rightBtn_->isSelected;
    iconLabel_->isSelected = !iconLabel_->isSelected;
    rightBtn_->refreshAppearance();
    iconLabel_->refreshAppearance();
    showSelection();
}

void SettingLanternCell::showSelection()
{
    setLabelColor(titleLable_, selected_ ? colorFromHexString(chosenColor) : QColor(Qt::white));
    setLabelColor(detailLabel_, colorFromHexString(selected_ ? chosenColor : detailColor));
}

void SettingLanternCell::setRowEnabled(bool enabled)
{
    rowEnabled_ = enabled;
    for (QWidget *part : {static_cast<QWidget *>(titleLable_), static_cast<QWidget *>(detailLabel_),
                          static_cast<QWidget *>(iconLabel_)})
        setViewOpacity(part, enabled ? 1.0 : 0.6);
}

QSize SettingLanternCell::sizeHint() const { return {BaseSettingView::pageWidth, 70}; }

void SettingLanternCell::resizeEvent(QResizeEvent *event)
{
    BaseButton::resizeEvent(event);
    layoutParts();
}

void SettingLanternCell::layoutParts()
{
    const int w = width();
    const int h = height();
    lineV_->setGeometry(sideMargin, 0, std::max(0, w - 2 * sideMargin), 1);
    int titleLeft = sideMargin;
    if (hasBadge_) {
        const int badgeWidth = std::max(badgeSize, iconLabel_->sizeHint().width());
        iconLabel_->setGeometry(sideMargin, (h - badgeSize) / 2, badgeWidth, badgeSize);
        titleLeft = iconLabel_->geometry().right() + 1 + 10;
    }
    const int titleHeight = boundedHeight(titleLable_);
    const int detailHeight = boundedHeight(detailLabel_);
    // Title and detail start 25 down; a row too low for that (or a language whose lines are
    // taller) centres the pair instead, so that the detail's letters are not cut at the row's
    // edge (the blank below them may pass it). The detail counts as it is now: an owner may give
    // it after the row was made.
    const int pairHeight = titleHeight + 6 + detailHeight;
    const bool hasDetail = !detailLabel_->text().isEmpty();
    const bool fitsAt25 = 25 + pairHeight <= h + detailLabel_->fontMetrics().descent();
    const int titleTop = !hasDetail ? (h - titleHeight) / 2 : fitsAt25 ? 25 : std::max(0, (h - pairHeight) / 2);
    titleLable_->setGeometry(titleLeft, titleTop, textWidth, titleHeight);
    detailLabel_->setGeometry(titleLeft, titleTop + titleHeight + 6, textWidth, detailHeight);
    // The button's look (and so its size hint) follows its images one loop turn late: an image
    // given before the row is laid out still gets its room.
    // A title beside the image needs room for both, with the button's gap of 10 between them.
    const double imageWidth = std::max(rightBtn_->defaultImage.deviceIndependentSize().width(),
                                       rightBtn_->selectedImage.deviceIndependentSize().width());
    const double titleWidth = rightBtn_->title().isEmpty()
                                  ? 0
                                  : QFontMetricsF(rightBtn_->titleLable()->font()).horizontalAdvance(rightBtn_->title()) + 10;
    const int buttonWidth =
        std::min(300, std::max(rightBtn_->sizeHint().width(), static_cast<int>(std::ceil(imageWidth + titleWidth))));
    rightBtn_->setGeometry(w - 22 - buttonWidth, (h - 32) / 2, buttonWidth, 32);
}

void SettingLanternCell::mousePressEvent(QMouseEvent *event)
{
    if (!rowEnabled_) {
        event->accept();
        return;
    }
    BaseButton::mousePressEvent(event);
}

void SettingLanternCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (!rowEnabled_) {
        event->accept();
        return;
    }
    BaseButton::mouseReleaseEvent(event);
}

void SettingLanternCell::paintEvent(QPaintEvent *)
{
    // The row shows only its parts; the button face stays clear.
}

} // namespace pravelo::uikit
