/*
 * Assembles the main window's content from a title bar, the screen area, a bottom tab bar and an
 * assist column, laid out in a grid. One services bundle feeds these parts: it is completed first,
 * read by the title bar and the tab bar, and finally moved into the screen controller, so the
 * order of construction matters. Once the screen exists, the assist panel's material list is
 * connected to its output pane.
 */
#include "shell/HomeViewController.h"

#include <QGridLayout>
#include <QVBoxLayout>

#include "assist/AssistViewController.h"
#include "assist/MaterialViewController.h"
#include "screen/OutputVideoViewController.h"
#include "screen/ScreenViewController.h"
#include "screen/TabbarViewController.h"
#include "shell/TermsView.h"
#include "shell/WindowTitlebar.h"
#include "uikit/MacroColor.h"

namespace pravelo::shell {

namespace {

constexpr const char *kTitlebarColor = "#071B24";
// The colours of the assist area when it has no panel, and of the bottom bar.
constexpr const char *kAssistColor = "#0D2534";
constexpr const char *kTabbarColor = "#0A2230";

void fillBackground(QWidget *view, const char *colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString(QString::fromLatin1(colour)));
    view->setPalette(palette);
    // Without this a child widget does not paint the Window colour set above.
    view->setAutoFillBackground(true);
}

// An empty area; without a colour it shows the home background.
QWidget *emptyArea(const char *name, const char *colour, QWidget *parent)
{
    auto *area = new QWidget(parent);
    area->setObjectName(QString::fromLatin1(name));
    if (colour)
        fillBackground(area, colour);
    return area;
}

} // namespace

TitlebarViewController::TitlebarViewController(const screen::ScreenServices &services, QWidget *parent)
    : BaseViewController(parent)
{
    setObjectName(QStringLiteral("titlebarArea"));
    // The size must be set first, because rect() below hands it to the title bar; afterwards the
    // layout keeps the bar filling this area.
    resize(static_cast<int>(uikit::MacroConstant::canvasWidth), HomeViewController::kTitlebarHeight);
    fillBackground(this, kTitlebarColor);
    titlebar_ = new WindowTitlebar(rect(), this, services.jobs, services.showGlobalSettings, services.showAppMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titlebar_);
}

HomeViewController::HomeViewController(screen::ScreenServices services, const AssistPanelFactory &assistPanel,
                                       QWidget *parent)
    : BaseViewController(parent)
{
    // Filled in before the bundle is passed on, so that its receivers get a showTerms they can
    // call. The lambda keeps its own copy of `guide`, because `services` is moved from later.
    if (!services.showTerms)
        services.showTerms = [guide = services.guide] { showTermsAlert(guide); };

    setObjectName(QStringLiteral("homeView"));
    fillBackground(this, uikit::MacroColor::homeBackground);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    titlebarViewController_ = new TitlebarViewController(services, this);
    titlebarViewController_->setFixedHeight(kTitlebarHeight);
    grid->addWidget(titlebarViewController_, 0, 0, 1, 2);

    // The factory must return a widget, since the result is used straight away; without a factory
    // a plain coloured area keeps the column's place.
    assistView_ = assistPanel ? assistPanel(this) : emptyArea("assistArea", kAssistColor, this);
    assistView_->setFixedWidth(kAssistWidth);
    // Starts in row 1 and spans two rows, so it stands beside both the screen area and the bottom
    // bar.
    grid->addWidget(assistView_, 1, 1, 2, 1);

    tabbarViewController_ = new screen::TabbarViewController(screen::TabbarControllerServices::from(services), this);
    tabbarView_ = tabbarViewController_;
    fillBackground(tabbarView_, kTabbarColor);
    tabbarView_->setFixedHeight(kTabbarHeight);
    grid->addWidget(tabbarView_, 2, 0);

    // This has to be the last use of `services`, which is empty or unspecified after the move. It
    // also has to come before the material hooks are taken from the output controller.
    screenView_ = new screen::ScreenViewController(std::move(services), this);
    grid->addWidget(screenView_, 1, 0);
    // The material page restores a cancelled edit through the edit tab's output pane.
    if (auto *panel = qobject_cast<assist::AssistViewController *>(assistView_); panel && panel->materialList())
        panel->materialList()->setOutputPane(screenView_->outputController()->materialHooks());
    // The bars have fixed heights and the assist column a fixed width, so extra window space goes
    // to the screen area in row 1, column 0.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 1);
}

QWidget *HomeViewController::screenView() const
{
    return screenView_;
}

} // namespace pravelo::shell
