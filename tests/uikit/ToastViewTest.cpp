/*
 * Checks the two overlays a widget can carry, the brief toast message and the activity indicator
 * with its time limit: their geometry, how they take clicks from controls beneath, and when they
 * remove themselves. The fixture shows a host with a button under its centre, where both overlays
 * draw, so clickCentre() and the button's click count reveal whether something lies on top.
 * Overlays delete themselves later from the event loop; the tests therefore hold them in QPointers
 * where they outwait them, and let the loop run with qWait or the QTRY macros.
 */
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "uikit/ToastView.h"

using namespace pravelo::uikit;

namespace {

// A shown 400 x 300 host with a button in its middle.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        // The host is the parent and deletes the button, so the plain pointer is valid as long as
        // the host lives.
        button = new QPushButton(QStringLiteral("under"), host.get());
        button->setGeometry(150, 130, 100, 40);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Clicks whatever lies on top at the host's centre, as a user would.
    void clickCentre()
    {
        // The centre lies within the button, which spans 150 to 250 and 130 to 170. Sending the
        // click to what childAt() finds, not to the button itself, lets an overlay catch it.
        const QPoint centre(200, 150);
        QWidget *top = host->childAt(centre);
        ASSERT_NE(top, nullptr);
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(host.get(), centre));
    }

    std::unique_ptr<QWidget> host;
    QPushButton *button = nullptr;
};

using ToastViewTest = HostFixture;
using ActivityViewTest = HostFixture;

TEST(ToastPositionTest, BubbleCentresFollowThePosition)
{
    const QSizeF bubble(200, 40), host(400, 300);
    // The arguments are distances between the bubble's edges and the host's; half the bubble is
    // added to reach its centre. For topLeft(10, 20) that is 10 + 100 = 110 and 20 + 20 = 40, and
    // on the right 400 - 10 - 100 = 290.
    const std::pair<MBToastPosition, QPointF> cases[] = {
        {MBToastPosition::topCenter(20), {200, 40}}, // y grows downwards here
        {MBToastPosition::bottomCenter(20), {200, 260}},
        {MBToastPosition::topLeft(10, 20), {110, 40}},
        {MBToastPosition::bottomLeft(10, 20), {110, 260}},
        {MBToastPosition::topRight(10, 20), {290, 40}},
        {MBToastPosition::bottomRight(10, 20), {290, 260}},
        {MBToastPosition::center(), {200, 150}},
    };
    for (const auto &[position, expected] : cases)
        EXPECT_EQ(position.point(bubble, host), expected) << static_cast<int>(position.kind);
}

TEST_F(ToastViewTest, BubbleGrowsByTheIconAndTheTextMovesRight)
{
    ToastView *plain = pravelo::uikit::makeToast(host.get(), QStringLiteral("Saved to the folder"));
    ToastView *withIcon = pravelo::uikit::makeSuccessToast(host.get(), QStringLiteral("Saved to the folder"));
    ASSERT_TRUE(plain && withIcon);
    ASSERT_FALSE(withIcon->icon().isNull());

    const QSizeF text = plain->labelSize();
    EXPECT_EQ(plain->geometry(), host->rect()); // the toast covers its host
    // The bubble leaves 50 on the left and right of the text and 10 above and below it.
    EXPECT_DOUBLE_EQ(plain->bubbleRect().width(), text.width() + 100);
    EXPECT_DOUBLE_EQ(plain->bubbleRect().height(), text.height() + 20);
    EXPECT_EQ(plain->bubbleRect().center(), QPointF(200, 150));

    const double side = text.height();
    // The icon is a square as high as the text, and the bubble also gains side / 2.2 for spacing.
    // With a side of 22 that is 22 + 10 = 32 more width.
    EXPECT_DOUBLE_EQ(withIcon->bubbleRect().width(), plain->bubbleRect().width() + side * (1 + 1 / 2.2));
    const double plainTextCentre = plain->textRect().center().x() - plain->bubbleRect().left();
    const double iconTextCentre = withIcon->textRect().center().x() - withIcon->bubbleRect().left();
    // The text moves right by half the icon, not by half the added width. With a side of 22 the
    // icon spans 50 to 72 and the text begins at 77, so the spacing of 10 is split evenly between
    // the two sides of the text.
    EXPECT_DOUBLE_EQ(iconTextCentre - withIcon->bubbleRect().width() / 2, side / 2);
    EXPECT_DOUBLE_EQ(plainTextCentre, plain->bubbleRect().width() / 2);
    EXPECT_DOUBLE_EQ(withIcon->iconRect().left() - withIcon->bubbleRect().left(), 50);
    EXPECT_EQ(withIcon->iconRect().size(), QSizeF(side, side));
}

// A message wider than its host wraps to the host (between words, or anywhere in one long word)
// and keeps its margins; one that fits stays on its line breaks.
TEST_F(ToastViewTest, AMessageTooLongForItsHostWrapsInsideIt)
{
    const QString sentence = QStringLiteral("The camera kept its previous state; wait until it has finished recording, then try again.");
    const QString japanese = QString::fromUtf8("カメラは以前の状態のままです。録画、配信、アップデートが終わってから、もう一度お試しください。");
    // One message has spaces to break at, one is Japanese without spaces, and one is a single long
    // word that can be broken anywhere.
    for (const QString &message : {sentence, japanese, QString(300, QLatin1Char('x'))}) {
        ToastView *toast = pravelo::uikit::makeToast(host.get(), message);
        // labelSize() is the size before wrapping, textRect() the area after it. This makes sure
        // that the message really needs to wrap, as the checks below would prove little otherwise.
        ASSERT_GT(toast->labelSize().width(), host->width()) << "a one-line bubble would not fit";
        // The rectangle is one pixel wider on each side than the margin asks for, which leaves
        // room for rounding.
        const QRectF inside = QRectF(host->rect()).adjusted(ToastView::kHostMargin - 1, 0, 1 - ToastView::kHostMargin, 0);
        EXPECT_TRUE(inside.contains(toast->bubbleRect())) << message.left(20).toStdString();
        EXPECT_GT(toast->textRect().height(), toast->labelSize().height() * 1.5) << "more than one line";
        EXPECT_EQ(toast->bubbleRect().center(), QPointF(200, 150));
    }
    ToastView *twoLines = pravelo::uikit::makeToast(host.get(), QStringLiteral("first\nsecond"));
    ToastView *oneLine = pravelo::uikit::makeToast(host.get(), QStringLiteral("first"));
    EXPECT_GT(twoLines->labelSize().height(), oneLine->labelSize().height() * 1.5);
    // A message that fits is not wrapped again, so its text area is exactly the size of its label.
    EXPECT_EQ(twoLines->textRect().size(), twoLines->labelSize());
}

TEST_F(ToastViewTest, TwoToastsShowTogetherAndEachLeavesAfterItsFade)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    // A QPointer becomes null when its toast is deleted, which is how the end of the fade is
    // noticed below.
    QPointer<ToastView> first = pravelo::uikit::makeToast(host.get(), QStringLiteral("first"));
    QPointer<ToastView> second = pravelo::uikit::makeToast(host.get(), QStringLiteral("second"));
    EXPECT_EQ(host->childAt(200, 150), second.data()); // the newer bubble lies on top

    // While shown, the toast takes clicks over the whole host; a control beneath gets none.
    clickCentre();
    EXPECT_EQ(clicked.count(), 0);

    // Visible for one second, then fading for one: still there shortly after the first second.
    QTest::qWait(1200);
    EXPECT_TRUE(first && second);
    EXPECT_TRUE(first->isVisible());
    // Polls while the event loop runs the fades, and allows much more than the two seconds needed
    // so that a slow machine does not fail the test.
    QTRY_VERIFY_WITH_TIMEOUT(!first && !second, 8000);
    // With both toasts gone the same click reaches the button, which shows that the earlier one
    // was held back by the toasts and did not miss.
    clickCentre();
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ActivityViewTest, OverlayCoversTheHostAndSwallowsClicks)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    ActivityView *view = pravelo::uikit::showActivity(host.get(), 30, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(pravelo::uikit::activityView(host.get()), view);
    EXPECT_EQ(view->geometry(), host->rect());
    EXPECT_TRUE(view->hasPicture());
    // The picture is 100 by 100 and centred: (400 - 100) / 2 = 150 and (300 - 100) / 2 = 100.
    EXPECT_EQ(view->pictureRect(), QRectF(150, 100, 100, 100));
    EXPECT_EQ(host->childAt(200, 150), view);
    clickCentre();
    EXPECT_EQ(clicked.count(), 0);

    host->resize(600, 400); // the overlay keeps covering a resized host
    EXPECT_EQ(view->geometry(), host->rect());
    pravelo::uikit::hideActivity(host.get());
}

TEST_F(ActivityViewTest, TimeLimitCallsTheHandlerOnceAndRemovesTheOverlay)
{
    int calls = 0;
    QPointer<ActivityView> view = pravelo::uikit::showActivity(host.get(), 0.2, [&calls] { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
    // Gives a repeated timeout the chance to show up: the wait is longer than the limit of 0.2
    // seconds.
    QTest::qWait(300);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActivityViewTest, HidingCancelsThePendingTimeout)
{
    int calls = 0;
    QPointer<ActivityView> view = pravelo::uikit::showActivity(host.get(), 0.3, [&calls] { ++calls; });
    QTest::qWait(50);
    pravelo::uikit::hideActivity(host.get());
    // The view is used right after the call that hides it. This relies on hideActivity()
    // cancelling the time limit at once but leaving the deletion to the event loop.
    EXPECT_FALSE(view->timeoutPending());
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
    // Waits past the limit of 0.3 seconds, so a timer that was still running would have called the
    // handler.
    QTest::qWait(600);
    EXPECT_EQ(calls, 0);
    pravelo::uikit::hideActivity(host.get()); // nothing left to hide
}

TEST_F(ActivityViewTest, ASecondIndicatorReplacesTheFirstAtOnce)
{
    int firstCalls = 0, secondCalls = 0;
    QPointer<ActivityView> first = pravelo::uikit::showActivity(host.get(), 0.2, [&firstCalls] { ++firstCalls; });
    QPointer<ActivityView> second = pravelo::uikit::showActivity(host.get(), 30, [&secondCalls] { ++secondCalls; });

    // The first one neither blocks nor stays: it is gone from the screen right away.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(host->childAt(200, 150), second.data());
    EXPECT_EQ(pravelo::uikit::activityView(host.get()), second.data());

    // Its time limit passes without touching the newer indicator.
    QTest::qWait(600);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(firstCalls, 0);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->isHiding());

    pravelo::uikit::hideActivity(host.get());
    QTRY_VERIFY_WITH_TIMEOUT(second.isNull(), 5000);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(ActivityViewTest, HandlerMayShowANewIndicator)
{
    QPointer<ActivityView> replacement;
    // The handler puts up a new indicator on the same host while the old one is expiring. If the
    // old one then hid whatever activityView() returns for the host, it would take down the new
    // one.
    QPointer<ActivityView> first = pravelo::uikit::showActivity(host.get(), 0.1, [this, &replacement] {
        replacement = pravelo::uikit::showActivity(host.get(), 30, nullptr);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!replacement.isNull(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 5000);
    QTest::qWait(200);
    ASSERT_FALSE(replacement.isNull());
    EXPECT_FALSE(replacement->isHiding()); // the expired indicator hid itself, not its successor
    pravelo::uikit::hideActivity(host.get());
}

} // namespace
