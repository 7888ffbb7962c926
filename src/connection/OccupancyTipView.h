#pragma once
// The band a found camera's row shows in place of its buttons while another computer uses the
// camera: an icon and "connectDeviceOccupy" in red on a translucent blue strip. It only shows;
// it takes no clicks and reports nothing. Its text is in the language of the moment it is built.
// Main thread.

#include <QWidget>

namespace pravelo::uikit {
class AppImageView;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::connection {

class OccupancyTipView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *bandColor = "#375184";
    static constexpr double bandAlpha = 0.9;
    static constexpr const char *textColor = "#FF5866";

    explicit OccupancyTipView(QWidget *parent = nullptr);

    uikit::AppImageView *iconView() const { return iconView_; }
    uikit::RectTextField *textLabel() const { return textLabel_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    uikit::AppImageView *iconView_;
    uikit::RectTextField *textLabel_;
};

} // namespace pravelo::connection
