#pragma once
// The screen area of the home layout: a rounded container with a two-button switch on top
// (ScreenTabbar: edit, preview) over the two panes. Tab 0 is the edit pane (the output picture
// with its overlays, OutputVideoViewController), tab 1 the preview pane. Selecting the preview tab turns
// the crop and zoom bar's arrow keys on; the edit tab turns them off. Both panes live as long as
// the container; the preview pane keeps drawing while hidden.
//
// On a start without "terms" in the user defaults the container asks the shell to show the terms
// half a second after it is built. Main thread only.

#include "screen/ScreenServices.h"
#include "uikit/BaseView.h"

#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace pravelo::uikit {
class NewUserGuideManger;
class RectButton;
}

namespace pravelo::screen {

class OutputVideoViewController;
class PreviewVideoViewController;

enum class ScreenIndexType { leftTab = 0, rightTab = 1 };
// The case of a raw value; none for any other.
std::optional<ScreenIndexType> screenIndexType(int rawValue);

class ScreenTabbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    static constexpr int kButtonWidth = 160;
    static constexpr int kGuideStep = 7;

    // Its first button is registered with `guide` (when there is one).
    explicit ScreenTabbar(uikit::NewUserGuideManger *guide, QWidget *parent = nullptr);

    // Called with the index on every selection.
    std::function<void(int)> block;
    int selectecdIndex = 0;

    // Lights the button of that tag, turns the other off, then calls block.
    void select(int index);
    uikit::RectButton *button(int tag) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void retitle();
    void refreshLook(uikit::RectButton *button);

    uikit::RectButton *buttons_[2];
};

class ScreenViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    static constexpr const char *kTermsKey = "terms";
    static constexpr int kTermsDelayMs = 500;

    explicit ScreenViewController(ScreenServices services, QWidget *parent = nullptr);
    ~ScreenViewController() override;

    ScreenTabbar *tabbar() const { return tabbar_; }
    QStackedWidget *tabView() const { return tabView_; }
    OutputVideoViewController *outputController() const { return outputController_; }
    PreviewVideoViewController *previewController() const { return previewController_; }

    // Shows the terms 500 ms from now unless "terms" is stored (any value).
    void showTermsIfNeeded();

private:
    ScreenServices services_;
    OutputVideoViewController *outputController_;
    PreviewVideoViewController *previewController_;
    ScreenTabbar *tabbar_ = nullptr;
    QStackedWidget *tabView_ = nullptr;
};

} // namespace pravelo::screen
