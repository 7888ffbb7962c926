#include "camerasettings/SettingRows.h"

#include "uikit/AppImage.h"
#include "uikit/MacroColor.h"

namespace pravelo::camerasettings {

using uikit::SettingLanternCell;

SettingLanternCell *makeSettingRow(const QString &title, const QString &detail, QWidget *parent,
                                   const char *titleColor)
{
    auto *row = new SettingLanternCell(title, detail, parent);
    uikit::setLabelColor(row->titleLable(), uikit::colorFromHexString(titleColor));
    QFont font = row->titleLable()->font();
    font.setPixelSize(14);
    row->titleLable()->setFont(font);
    return row;
}

void makeSwitch(uikit::CustomButton *button, bool on)
{
    button->defaultImage = uikit::appImage(QStringLiteral("setting_switch"));
    button->selectedImage = uikit::appImage(QStringLiteral("setting_switch_sel"));
    button->isSelected = on;
    button->refreshAppearance();
}

bool flipSwitch(uikit::CustomButton *button)
{
    button->isSelected = !button->isSelected;
    button->refreshAppearance();
    return button->isSelected;
}

SettingStack::SettingStack(QWidget *page, int top, int spacing) : view_(new QWidget(page)), layout_(new QVBoxLayout(view_))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    layout_->addStretch(1);
    view_->setGeometry(0, top, uikit::BaseSettingView::pageWidth, uikit::BaseSettingView::pageHeight - top);
}

void SettingStack::add(QWidget *row, int height)
{
    row->setFixedHeight(height);
    layout_->insertWidget(layout_->count() - 1, row); // above the closing stretch
}

} // namespace pravelo::camerasettings
