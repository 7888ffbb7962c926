#pragma once
// The pieces the camera-settings pages build their rows from: a row in the pages' style, the
// on/off switch a row shows at its right end, and the vertical stack that holds a page's rows
// under its title line.
//
// Threads: main thread.

#include "uikit/CustomButton.h"
#include "uikit/SettingLanternCell.h"

#include <QVBoxLayout>

#include <functional>

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::camerasettings {

inline constexpr int kSettingRowHeight = 55;
inline constexpr int kSettingRowSpacing = 8;
inline constexpr int kSettingStackTop = 80; // the first row, below the page's title line
inline constexpr const char *kSettingTitleGrey = "#949597";

// A row with the title in `titleColor` (14-point system font) and the detail under it.
uikit::SettingLanternCell *makeSettingRow(const QString &title, const QString &detail, QWidget *parent,
                                          const char *titleColor = kSettingTitleGrey);

// Gives the button the switch's two images and shows `on`.
void makeSwitch(uikit::CustomButton *button, bool on);
// Turns the switch over and shows it; the new state.
bool flipSwitch(uikit::CustomButton *button);

// Lays the rows' parts out again once their buttons show their new titles (a button's look, and
// with it the room its title needs, follows one loop turn late).
void layoutRowsWhenShown(const QList<uikit::SettingLanternCell *> &rows);

// The confirm sheet titled "baseTip" with `message`, lying in the current window; `confirmed` runs
// on its confirm button. Null when there is no window to show it in.
uikit::AlertView *askToConfirm(const QString &message, std::function<void()> confirmed);

// Shows a page in a dialog of its own window with a close button and no button row, as wide as
// the page; null (and the page deleted) when there is no application window to show it over.
uikit::AlertView *showPageDialog(const QString &title, QWidget *page);

// A stack of rows from `top` down, as wide as the page, `spacing` between the rows; its rows keep
// the heights they are added with.
class SettingStack {
public:
    SettingStack(QWidget *page, int top, int spacing);
    void add(QWidget *row, int height);
    QWidget *view() const { return view_; }

private:
    QWidget *view_;
    QVBoxLayout *layout_;
};

} // namespace pravelo::camerasettings
