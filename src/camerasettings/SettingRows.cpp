/*
 * Builds the rows, switches, dialogs and row stack shared by the settings pages. The widgets it
 * creates are owned through Qt parents, and the raw pointers it hands out or keeps are valid only
 * while those parents live. Both dialog functions show first and then use the dialog's parent to
 * tell whether a window took it. SettingStack fills a StackView, which follows its page's size
 * through an event filter.
 */
#include "camerasettings/SettingRows.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QResizeEvent>

namespace pravelo::camerasettings {

using uikit::SettingLanternCell;

SettingLanternCell *makeSettingRow(const QString &title, const QString &detail, QWidget *parent,
                                   const char *titleColor)
{
    auto *row = new SettingLanternCell(title, detail, parent);
    uikit::setLabelColor(row->titleLable(), uikit::colorFromHexString(titleColor));
    // font() gives a copy, so the changed size takes effect only through setFont.
    QFont font = row->titleLable()->font();
    font.setPixelSize(14);
    row->titleLable()->setFont(font);
    return row;
}

void makeSwitch(uikit::CustomButton *button, bool on)
{
    button->defaultImage = uikit::appImage(QStringLiteral("setting_switch"));
    button->selectedImage = uikit::appImage(QStringLiteral("setting_switch_sel"));
    // The flag is a plain field; refreshAppearance has to follow each change to it, here and in
    // flipSwitch.
    button->isSelected = on;
    button->refreshAppearance();
}

bool flipSwitch(uikit::CustomButton *button)
{
    button->isSelected = !button->isSelected;
    button->refreshAppearance();
    return button->isSelected;
}

void layoutRowsWhenShown(const QList<SettingLanternCell *> &rows)
{
    for (SettingLanternCell *row : rows) {
        // A title without an image sits centred in the room measured for it.
        row->rightBtn()->setAlignment(Qt::AlignHCenter);
        // Laid out at once for the sizes known now, then again from the event loop. The row is the
        // context object of the queued call, so a row deleted in between cancels it.
        row->layoutParts();
        QMetaObject::invokeMethod(row, [row] { row->layoutParts(); }, Qt::QueuedConnection);
    }
}

uikit::AlertView *askToConfirm(const QString &message, std::function<void()> confirmed)
{
    auto *sheet = new uikit::AlertView();
    sheet->completionHandler = std::move(confirmed);
    sheet->show(uikit::localized("baseTip"), message, nullptr, uikit::AlertViewTitleType::nomal,
                uikit::AlertViewButtonType::nomal);
    // Without a parent nothing else would delete the sheet, so it goes here, along with the
    // handler it holds.
    if (!sheet->parent()) {
        delete sheet;
        return nullptr;
    }
    return sheet;
}

uikit::AlertView *showPageDialog(const QString &title, QWidget *page)
{
    auto *dialog = new uikit::AlertView();
    dialog->show(title, QString(), page, uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton,
                 0);
    // The page goes first: if the dialog has already adopted it, its deletion takes it off the
    // dialog's child list, and deleting the dialog can't delete it twice.
    if (!dialog->parent()) { // no window to show it over
        delete page;
        delete dialog;
        return nullptr;
    }
    return dialog;
}

namespace {
// The stack's view: as wide and as high as its page leaves it below `top`, also when the settings
// dialog gives the page less room than a whole page's width.
class StackView : public QWidget {
public:
    StackView(QWidget *page, int top) : QWidget(page), top_(top)
    {
        page->installEventFilter(this);
        // The filter sees only later resizes, so the present size is applied by hand.
        follow(page->size());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type is checked before the cast to QResizeEvent. Returning false lets the page
        // handle the event as well.
        if (watched == parent() && event->type() == QEvent::Resize)
            follow(static_cast<QResizeEvent *>(event)->size());
        return false;
    }

private:
    // A page 60 high with top 80 gives height 0, not -20.
    void follow(QSize page) { setGeometry(0, top_, page.width(), std::max(0, page.height() - top_)); }

    int top_;
};
} // namespace

// The layout's initialiser uses view_, so view_ must stay declared before layout_.
SettingStack::SettingStack(QWidget *page, int top, int spacing)
    : view_(new StackView(page, top)), layout_(new QVBoxLayout(view_))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
    // This stretch takes up the spare height, which keeps the rows together at the top.
    layout_->addStretch(1);
}

void SettingStack::add(QWidget *row, int height)
{
    row->setFixedHeight(height);
    // With two rows the count is 3 and the new row goes in at index 2, pushing the stretch to 3.
    layout_->insertWidget(layout_->count() - 1, row); // above the closing stretch
}

} // namespace pravelo::camerasettings
