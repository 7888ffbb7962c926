/*
 * Builds a row of option buttons at the right end of a settings row and keeps their selected
 * state. The selection changes on two paths: setSeletedIndex() for the program and buttonTapped()
 * for the user. In a single-choice row both use seletBtn_ to find the button to switch off. The
 * buttons must be built before an index is selected, since an index without a button is ignored.
 */
#include "camerasettings/SettingButtonsCell.h"

#include "uikit/AppImage.h"

#include <QHBoxLayout>

namespace pravelo::camerasettings {

using uikit::CustomButton;

SettingButtonsCell::SettingButtonsCell(const QString &title, const QString &detail, QWidget *parent)
    : SettingLanternCell(title, detail, parent), buttonRow_(new QWidget(this))
{
    setCanSelected(false); // the options hold the selection, not the row
    rightBtn()->hide();
    auto *layout = new QHBoxLayout(buttonRow_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kButtonSpacing);
}

void SettingButtonsCell::setupButtons(const QStringList &titles, const QStringList &images, const QStringList &selImages,
                                      bool onlyOne, int width, const QColor &borderColor, const QColor &selBorderColor,
                                      const QColor &backColor, Qt::Alignment alignment, double cornerRadius)
{
    onlyOneChose_ = onlyOne;
    for (int i = 0; i < titles.size(); ++i) {
        // value(i) yields an empty name when an image list is shorter than the titles, so the
        // lists need not match in length.
        auto *button = new CustomButton(QRect(), titles[i], Qt::white, QColor(0x2D, 0x9B, 0xFF),
                                        uikit::appImage(images.value(i)), uikit::appImage(selImages.value(i)), buttonRow_);
        button->setAlignment(alignment);
        button->defaultBorderColor = borderColor;
        button->selectedBorderColor = selBorderColor;
        button->defaultBackColor = backColor;
        // Both states share one background, so the selection has to show in the other properties.
        button->selectedBackColor = backColor;
        button->cornerRadius = cornerRadius;
        button->setFixedSize(width, kButtonHeight);
        button->refreshAppearance();
        connect(button, &QAbstractButton::clicked, this, [this, i] { buttonTapped(i); });
        buttonRow_->layout()->addWidget(button);
        buttons_.append(button);
    }
    layoutButtons();
}

void SettingButtonsCell::setSeletedIndex(int index)
{
    if (index < 0 || index >= buttons_.size())
        return;
    seletedIndex_ = index;
    CustomButton *button = buttons_[index];
    button->isSelected = true;
    button->refreshAppearance();
    if (!onlyOneChose_)
        return;
    // Selecting the chosen button again must not switch it off, hence the comparison.
    if (seletBtn_ && seletBtn_ != button) {
        seletBtn_->isSelected = false;
        seletBtn_->refreshAppearance();
    }
    seletBtn_ = button;
}

// In a single-choice row with button 0 chosen, a tap on 1 flips 1 on and 0 off. A second tap on 1
// flips it off and, because seletBtn_ is that same button, on again.
void SettingButtonsCell::buttonTapped(int index)
{
    CustomButton *button = buttons_[index];
    button->isSelected = !button->isSelected;
    button->refreshAppearance();
    if (onlyOneChose_) {
        // Flipping the previous choice back also keeps a tapped chosen button chosen.
        if (seletBtn_) {
            seletBtn_->isSelected = !seletBtn_->isSelected;
            seletBtn_->refreshAppearance();
        }
        seletBtn_ = button;
    }
    if (rightButtonsClick)
        rightButtonsClick(index);
}

void SettingButtonsCell::resizeEvent(QResizeEvent *event)
{
    SettingLanternCell::resizeEvent(event);
    layoutButtons();
}

// Right-aligns the options and centres them vertically. Two buttons of width 100 need 100 + 8 +
// 100 = 208; in a row 400 wide and 60 high they start at x = 400 - 22 - 208 = 170 and y = 10.
void SettingButtonsCell::layoutButtons()
{
    const QSize size = buttonRow_->sizeHint();
    buttonRow_->setGeometry(width() - kRightInset - size.width(), (height() - kButtonHeight) / 2, size.width(),
                            kButtonHeight);
}

} // namespace pravelo::camerasettings
