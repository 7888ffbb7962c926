/*
 * Builds the two panes, stacks them under a tab bar and keeps the visible page in step with the
 * lit button. A click runs ScreenTabbar::select, which sets both buttons and then calls block; the
 * container's block switches the key input of the preview's transition bar and the page of the
 * stack. Tag, title key and page index are the same number throughout, so their orders have to
 * change together. The bar knows nothing of the panes and reaches them only through block.
 */
#include "screen/ScreenViewController.h"

#include "platform/UserDefaults.h"
#include "screen/OutputVideoViewController.h"
#include "screen/PreviewVideoViewController.h"
#include "screen/VideoTransitionBar.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/NewUserGuideManger.h"
#include "uikit/RectButton.h"

#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace pravelo::screen {

namespace {

constexpr const char *kContainerColor = "#071B24";
constexpr const char *kTabViewColor = "#0D2534";
constexpr const char *kOffColor = "#A0A0A0";
constexpr const char *kOnColor = "#3BABF5";
constexpr const char *kTitleKeys[2] = {"centerModeEdit", "centerWindowPreview"};
constexpr int kFontPx = 16;
constexpr int kInset = 8;
constexpr int kTabSide = 16;
constexpr int kTabBottom = 32;

// A plain view with a rounded, filled background.
class RoundedView : public QWidget {
public:
    RoundedView(const char *colour, QWidget *parent) : QWidget(parent), colour_(uikit::colorFromHexString(colour)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor colour_;
};

} // namespace

// The range is tested before the cast, since casting 2 would yield a value that matches no
// enumerator.
std::optional<ScreenIndexType> screenIndexType(int rawValue)
{
    if (rawValue < 0 || rawValue > 1)
        return std::nullopt;
    return static_cast<ScreenIndexType>(rawValue);
}

// ------------------------------------------------------------------------------------ tab bar

ScreenTabbar::ScreenTabbar(uikit::NewUserGuideManger *guide, QWidget *parent) : QWidget(parent)
{
    // No layout manages the buttons: they have a fixed size, and resizeEvent places them whenever
    // the width changes.
    setFixedHeight(kHeight);
    for (int tag = 0; tag < 2; ++tag) {
        auto *button = new uikit::RectButton(QRect(), this);
        QFont font = button->font();
        font.setPixelSize(kFontPx);
        button->setFont(font);
        button->isHasLine = true;
        button->lineNormalBackgroundColor = QColor(Qt::transparent);
        button->lineSelectedBackgroundColor = uikit::colorFromHexString(kOnColor);
        button->setHorizontalImagePadding(-4);
        button->setHorizontalTitlePadding(4);
        button->setFixedSize(kButtonWidth, kHeight);
        button->setText(uikit::localized(kTitleKeys[tag]));
        refreshLook(button);
        // Colours follow the checked state through this signal, so code that calls setChecked does
        // not have to recolour the button itself.
        connect(button, &QPushButton::toggled, this, [this, button] { refreshLook(button); });
        // The bar owns its buttons: the click handler never outlives it.
        connect(button, &QPushButton::clicked, this, [this, tag] { select(tag); });
        buttons_[tag] = button;
    }
    if (guide)
        guide->registerControl(kGuideStep, buttons_[0]);
    // With the bar as receiver, Qt drops this connection when the bar is destroyed, although the
    // shared Localization object lives on.
    connect(&uikit::Localization::shared(), &uikit::Localization::languageChanged, this, &ScreenTabbar::retitle);
}

uikit::RectButton *ScreenTabbar::button(int tag) const
{
    return tag == 0 || tag == 1 ? buttons_[tag] : nullptr;
}

void ScreenTabbar::refreshLook(uikit::RectButton *button)
{
    // Works on a copy of the button's palette so that only the text colour changes and the other
    // roles stay as they were.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, uikit::colorFromHexString(button->isChecked() ? kOnColor : kOffColor));
    button->setPalette(palette);
    button->update();
}

void ScreenTabbar::retitle()
{
    for (int tag = 0; tag < 2; ++tag)
        buttons_[tag]->setText(uikit::localized(kTitleKeys[tag]));
}

void ScreenTabbar::select(int index)
{
    // Qt flips a checkable button before it emits clicked, so a second click on the lit tab would
    // turn it off; setting both states lights it again. Callers pass 0 or 1, as any other index
    // leaves both buttons off.
    for (int tag = 0; tag < 2; ++tag)
        buttons_[tag]->setChecked(tag == index);
    // May still be empty, as it is during the container's first select.
    if (block)
        block(index);
}

// At a width of 800 the buttons start at 120 and 520. Their centres lie half the width apart, so
// two buttons of 160 need at least 320 to stay clear of each other.
void ScreenTabbar::resizeEvent(QResizeEvent *)
{
    // Centred at a quarter and at three quarters of the width.
    buttons_[0]->move(width() / 4 - kButtonWidth / 2, 0);
    buttons_[1]->move(width() * 3 / 4 - kButtonWidth / 2, 0);
}

// ------------------------------------------------------------------------------------ container

ScreenViewController::ScreenViewController(ScreenServices services, QWidget *parent)
    : BaseViewController(parent),
      services_(std::move(services)),
      outputController_(new OutputVideoViewController(services_)),
      previewController_(new PreviewVideoViewController(services_))
{
    setObjectName(QStringLiteral("screenView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(kInset, kInset, kInset, kInset);
    auto *container = new RoundedView(kContainerColor, this);
    outer->addWidget(container);

    auto *column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabbar_ = new ScreenTabbar(services_.guide, container);
    column->addWidget(tabbar_);
    tabbar_->selectecdIndex = 0;
    tabbar_->button(0)->setChecked(true);
    // Runs before block is assigned and before tabView_ exists, so it only sets the buttons; the
    // first page is chosen separately below. Assigning block earlier would make this call use a
    // null stack.
    tabbar_->select(0);
    // Inside the lambda, container is the controller, not the RoundedView of that name outside.
    // The QPointer reads null once the controller is gone, so a late call does nothing.
    tabbar_->block = [container = QPointer<ScreenViewController>(this)](int index) {
        if (!container)
            return;
        container->previewController_->transitionBar()->keyboardInputAble = index == 1;
        container->tabView_->setCurrentIndex(index);
    };

    auto *tabRow = new QVBoxLayout;
    tabRow->setContentsMargins(kTabSide, 0, kTabSide, kTabBottom);
    tabView_ = new QStackedWidget(container);
    tabView_->setObjectName(QStringLiteral("screenTabView"));
    // The selector names the stack's object name, which keeps the background and radius from
    // spreading to the panes inside it.
    tabView_->setStyleSheet(QStringLiteral("#screenTabView { background: %1; border-radius: 8px; }")
                                .arg(QLatin1String(kTabViewColor)));
    outputController_->setObjectName(QStringLiteral("editPane"));
    // The panes were created without being given a parent; addWidget makes the stack their owner.
    // The order of these two calls gives them the indexes 0 and 1 that the tabs send.
    tabView_->addWidget(outputController_);
    tabView_->addWidget(previewController_);
    tabView_->setCurrentIndex(0);
    tabRow->addWidget(tabView_);
    // The stretch gives the panes all the height left under the fixed tab bar.
    column->addLayout(tabRow, 1);

    showTermsIfNeeded();
}

ScreenViewController::~ScreenViewController() = default;

void ScreenViewController::showTermsIfNeeded()
{
    if (platform::UserDefaults::standard().contains(QString::fromLatin1(kTermsKey)))
        return;
    // With this as context, the call is dropped if the container is destroyed during the delay.
    // The stored key is checked now, the callable only when the timer fires.
    QTimer::singleShot(kTermsDelayMs, this, [this] {
        if (services_.showTerms)
            services_.showTerms();
    });
}

} // namespace pravelo::screen
