/*
 * Lays out a fixed-size panel with a waiting message and a button that calls the function given at
 * construction. It keeps no state about the sign-in.
 */
#include "live/SystemBrowserWaitingPanel.h"

#include "uikit/L10n.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pravelo::live {

SystemBrowserWaitingPanel::SystemBrowserWaitingPanel(std::function<void()> openAgain, QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent),
      openAgain_(new QPushButton(uikit::localized("liveBrowserOpenAgain"), this))
{
    setFixedSize(kWidth, kHeight);
    // The same ground as the embedded sign-in page, so both platforms' windows look alike.
    setObjectName(QStringLiteral("systemBrowserWaiting"));
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // selector uses the object name so that the label and the button do not inherit the colour.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#systemBrowserWaiting { background: #0D2534; }"));

    auto *message = new QLabel(uikit::localized("liveBrowserWaiting"), this);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 16px; }"));
    openAgain_->setCursor(Qt::PointingHandCursor);
    openAgain_->setFixedHeight(36);
    openAgain_->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #3BABF5; border: none; "
                                             "border-radius: 18px; font-size: 14px; padding: 0 24px; }"));
    // The function may be empty, in which case a click does nothing.
    connect(openAgain_, &QPushButton::clicked, this, [openAgain = std::move(openAgain)] {
        if (openAgain)
            openAgain();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 0, 40, 0);
    // The spare height is split 2 to 3, which sets the content above the middle: of 300 spare
    // pixels, 120 go above and 180 below.
    layout->addStretch(2);
    layout->addWidget(message);
    layout->addSpacing(32);
    layout->addWidget(openAgain_, 0, Qt::AlignHCenter);
    layout->addStretch(3);
}

} // namespace pravelo::live
