#pragma once
// The assist panel's three tab buttons: cameras, audio, materials (tags 0, 1, 2). A tap turns its
// button on and the others off and reports the tag through `block`; `selectedIndex` is only the
// tab shown at start. Only the leftmost button has a rounded corner, at its top-left.
//
// Threads: GUI thread only.

#include <QWidget>

#include <functional>

namespace pravelo::uikit {
class NewUserGuideManger;
class RectButton;
}

namespace pravelo::assist {

class AssistTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr double kCornerRadius = 8;

    // The buttons are registered with `guide` (when there is one).
    explicit AssistTitleBar(uikit::NewUserGuideManger *guide, QWidget *parent = nullptr);

    std::function<void(int index)> block;
    int selectedIndex() const { return selectedIndex_; }
    // Turns that tab's button on and calls `block` with it.
    void setSelectedIndex(int index);
    // What a tap on the button of `tag` does.
    void tap(int tag);
    uikit::RectButton *button(int tag) const;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();

    int selectedIndex_ = 0;
};

} // namespace pravelo::assist
