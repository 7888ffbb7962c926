#pragma once
// The settings container: a menu of items at the left and the page of the chosen item at the
// right, titled with the item's title. The global settings dialog and the camera settings both use
// it. The container keeps every page for its lifetime and swaps which one is shown. Main thread only.

#include <QList>
#include <QPointer>
#include <QStringList>

#include "uikit/BaseView.h"

class QTableWidget;

namespace pravelo::uikit {

class BaseSettingView;
class CustomButton;

class SettingView : public BaseView {
    Q_OBJECT
public:
    static constexpr int itemHeight = 70;
    static constexpr int itemWidth = 168;
    static constexpr int buttonWidth = 138;
    static constexpr const char *menuColor = "#0D2534";
    static constexpr const char *selectedTitleColor = "#2D9BFF";

    // Titles are already localised; images are names of the application's pictures. The enable
    // list counts only when it has one entry per title (otherwise every item is enabled). The
    // container takes the pages and shows the one of `currentIndex` at once.
    SettingView(const QStringList &itemTitles, const QStringList &itemImages, const QStringList &itemSelImages,
                const QList<bool> &itemEnableSets, const QList<BaseSettingView *> &contentViews, int currentIndex,
                QWidget *parent = nullptr);

    const QStringList &itemTitles() const { return itemTitles_; }
    const QStringList &itemImages() const { return itemImages_; }
    const QStringList &itemSelImages() const { return itemSelImages_; }
    const QList<bool> &itemEnableSets() const { return itemEnableSets_; }
    const QList<BaseSettingView *> &contentViews() const { return contentViews_; }
    int currentIndex() const { return currentIndex_; }

    // The page shown now, or nullptr.
    BaseSettingView *contentView() const { return contentView_; }
    CustomButton *seleletedBtn() const { return seleletedBtn_; }
    QTableWidget *menuView() const { return menuView_; }
    // The menu button of item `index`, or nullptr.
    CustomButton *itemButton(int index) const { return buttons_.value(index); }

    // Shows the item of `button` as chosen and its page (when it has one) titled with its title.
    // Choosing the chosen item again keeps it chosen.
    void selectItem(CustomButton *button);

private:
    QWidget *rowView(int row);
    bool itemEnabled(int row) const;

    QStringList itemTitles_;
    QStringList itemImages_;
    QStringList itemSelImages_;
    QList<bool> itemEnableSets_;
    QList<BaseSettingView *> contentViews_;
    int currentIndex_;
    QPointer<BaseSettingView> contentView_;
    QPointer<CustomButton> seleletedBtn_;
    QTableWidget *menuView_;
    QList<CustomButton *> buttons_;
};

} // namespace pravelo::uikit
