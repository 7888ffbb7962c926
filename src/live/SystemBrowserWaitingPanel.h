#pragma once
// The sign-in window's content while the user signs in in the browser: a line that says so and a
// button that opens the browser again (for a tab closed too early).

#include "uikit/BaseView.h"

#include <functional>

class QPushButton;

namespace pravelo::live {

class SystemBrowserWaitingPanel : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 572;

    explicit SystemBrowserWaitingPanel(std::function<void()> openAgain, QWidget *parent = nullptr);
    QPushButton *openAgainButton() const { return openAgain_; }

private:
    QPushButton *openAgain_;
};

} // namespace pravelo::live
