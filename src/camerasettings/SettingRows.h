#pragma once
// The pieces the camera-settings pages build their rows from: a row in the pages' style, the
// on/off switch a row shows at its right end, and the vertical stack that holds a page's rows
// under its title line.
//
// Threads: main thread.

#include "uikit/CustomButton.h"
#include "uikit/SettingLanternCell.h"

#include <QVBoxLayout>

namespace pravelo::camerasettings {

inline constexpr int kSettingRowHeight = 55;
inline constexpr const char *kSettingTitleGrey = "#949597";

// A row with the title in `titleColor` (14-point system font) and the detail under it.
uikit::SettingLanternCell *makeSettingRow(const QString &title, const QString &detail, QWidget *parent,
                                          const char *titleColor = kSettingTitleGrey);

// Gives the button the switch's two images and shows `on`.
void makeSwitch(uikit::CustomButton *button, bool on);
// Turns the switch over and shows it; the new state.
bool flipSwitch(uikit::CustomButton *button);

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
