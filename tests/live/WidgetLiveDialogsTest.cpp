// The live manager's alerts on screen: each request becomes the interface's alert dialog over the
// application window, with the buttons and handler it asked for.

#include "live/LivePlatformsManager.h"
#include "live/WidgetLiveDialogs.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"

#include <QLabel>
#include <QPointer>

using namespace pravelo;
using namespace pravelo::live;

namespace {

class WidgetLiveDialogsTest : public test::MainWindowFixture {};

TEST_F(WidgetLiveDialogsTest, RequestsBecomeAlertDialogs)
{
    // Each row pairs the button and title types of a request with the buttons that must then be
    // visible; "what" names the row in a failure.
    struct Case {
        const char *what;
        AlertRequest::ButtonType buttons;
        AlertRequest::TitleType title;
        bool confirmShown, cancelShown;
    };
    const Case cases[] = {
        {"confirm and cancel", AlertRequest::ButtonType::Nomal, AlertRequest::TitleType::Nomal, true, true},
        {"confirm alone", AlertRequest::ButtonType::NoCancleButton, AlertRequest::TitleType::Nomal, true, false},
        {"no buttons, close bar", AlertRequest::ButtonType::NoButton, AlertRequest::TitleType::CloseButtonTitle, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AlertRequest request;
        request.title = QStringLiteral("Live");
        request.message = QStringLiteral("The YouTube account needs signing in again.");
        request.buttonType = c.buttons;
        request.titleType = c.title;
        // present() hands back the alert, and the QPointer only watches it: it turns null once the
        // dialog is destroyed.
        QPointer<uikit::AlertView> alert = WidgetLiveDialogs::present(request);
        ASSERT_TRUE(alert);
        test::settleEvents();
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->titleLabel()->text(), request.title);
        EXPECT_EQ(alert->messageLabel()->text(), request.message);
        EXPECT_EQ(alert->confirmBtn()->isVisible(), c.confirmShown);
        EXPECT_EQ(alert->cancleBtn()->isVisible(), c.cancelShown);
        // Each alert has to be gone before the next row presents its own, so the rows do not stack
        // dialogs over the window.
        alert->dismiss();
        test::settleEvents();
        EXPECT_FALSE(alert);
    }
}

TEST_F(WidgetLiveDialogsTest, ConfirmRunsTheRequestsHandlerOnceAndCloses)
{
    // A count, not a flag, so that a handler run twice by one click would show as 2.
    int confirmed = 0;
    AlertRequest request;
    request.title = QStringLiteral("Stop live");
    request.message = QStringLiteral("Stop streaming to every platform?");
    request.messageLeftAligned = true;
    request.onConfirm = [&] { ++confirmed; };
    QPointer<uikit::AlertView> alert = WidgetLiveDialogs::present(request);
    ASSERT_TRUE(alert);
    test::settleEvents();
    // The alignment is a set of flags. Testing the left bit alone leaves the vertical alignment
    // free.
    EXPECT_TRUE(alert->messageLabel()->alignment() & Qt::AlignLeft);
    alert->confirmBtn()->click();
    test::settleEvents();
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(alert);

    // Cancel closes without the handler.
    alert = WidgetLiveDialogs::present(request);
    test::settleEvents();
    alert->cancleBtn()->click();
    test::settleEvents();
    // Still 1 from the first dialog: the same request, handler included, was presented again, and
    // Cancel added nothing.
    EXPECT_EQ(confirmed, 1);
    EXPECT_FALSE(alert);
}

TEST_F(WidgetLiveDialogsTest, LoginWindowHoldsTheSignInPageUnderACloseBar)
{
    // Created without a parent and not deleted here: the window takes the page over, and "held"
    // turning null at the end shows that the page was destroyed along with it.
    auto *page = new QWidget();
    page->resize(480, 560);
    QPointer<QWidget> held = page;
    QPointer<uikit::AlertView> window = WidgetLiveDialogs::showLoginWindow(QStringLiteral("YouTube"), page);
    ASSERT_TRUE(window);
    test::settleEvents();
    EXPECT_EQ(window->titleLabel()->text(), LivePlatformsManager::loginWindowTitle(QStringLiteral("YouTube")));
    EXPECT_TRUE(window->titleLabel()->text().endsWith(QStringLiteral("YouTube")));
    EXPECT_EQ(window->contentView(), page);
    // The close bar is the one way out of this window, as both buttons of an ordinary alert stay
    // hidden.
    EXPECT_TRUE(window->closeBtn()->isVisible());
    EXPECT_FALSE(window->confirmBtn()->isVisible());
    EXPECT_FALSE(window->cancleBtn()->isVisible());
    // Closing ends the attempt: the window and the page go.
    window->closeBtn()->click();
    test::settleEvents();
    EXPECT_FALSE(window);
    EXPECT_FALSE(held);
}

} // namespace
