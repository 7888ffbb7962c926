/*
 * Checks the application-wide window list and the messages shown through it: toasts, the loading
 * indicator and failure alerts. ViewUtility keeps its windows in static state shared by all tests,
 * so the fixture registers a new main window each time and empties the dialog list afterwards.
 * Messages go to the view of the newest dialog window, or to the main window's central widget when
 * there is none. They may appear later from the event loop, so most tests poll for them and do not
 * look right after the call.
 */
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "support/LogFile.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;

namespace {

class ViewUtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is shared by the whole program, and one test below compares an English
        // text.
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        main = std::make_unique<QMainWindow>();
        // The central widget is what mainView() returns, and the toasts of these tests are looked
        // up among its children.
        main->setCentralWidget(new QWidget());
        main->resize(640, 400);
        ViewUtility::registerApplicationWindow(main.get());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }

    void TearDown() override
    {
        // Dialogs left in the static list would be the last window of the next test and receive
        // its toasts. Each call takes one entry off, so the loop ends.
        while (!ViewUtility::subWindows().isEmpty())
            ViewUtility::removeLastWindow();
    }

    static QList<ToastView *> toasts(QWidget *view)
    {
        // Looks at direct children alone, so a toast in a nested view is not counted. The tests
        // read the order of the children as the order in which the toasts were made.
        return view->findChildren<ToastView *>(QString(), Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<QMainWindow> main;
};

TEST_F(ViewUtilityTest, LastWindowFollowsTheDialogWindowStack)
{
    EXPECT_EQ(ViewUtility::mainWindow(), main.get());
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());
    EXPECT_EQ(ViewUtility::mainView(), main->centralWidget());

    ViewUtility::removeLastWindow(); // nothing pushed: no change
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());

    auto *dialog = new QWidget();
    dialog->resize(300, 200);
    ViewUtility::addWindow(dialog);
    EXPECT_EQ(ViewUtility::lastWindow(), dialog);
    EXPECT_EQ(ViewUtility::lastWindowLastView(), dialog);
    // addWindow() gives the dialog a parent but keeps it a window of its own. The main window
    // thereby owns it, which is why the plain `new` above needs no delete.
    EXPECT_EQ(dialog->parentWidget(), main.get()); // a child window of the main window
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->isVisible());

    ViewUtility::removeLastWindow(); // pops without closing
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());
    // Taking a window off the list and closing it are separate steps; the caller still has to
    // close or delete the dialog.
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ViewUtilityTest, RemovingAWindowTakesOnlyThatOne)
{
    auto *older = new QWidget(), *newer = new QWidget();
    ViewUtility::addWindow(older);
    ViewUtility::addWindow(newer);
    ViewUtility::removeWindow(older);
    EXPECT_EQ(ViewUtility::subWindows(), QList<QWidget *>{newer});
    ViewUtility::removeWindow(older); // no longer listed: nothing
    ViewUtility::removeWindow(nullptr);
    EXPECT_EQ(ViewUtility::lastWindow(), newer);
    ViewUtility::removeWindow(newer);
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());
}

// Windows that go leave both lists with them; the first registered window still there is the main
// one, and a window pushed again is the newest.
TEST_F(ViewUtilityTest, WindowsThatGoLeaveTheListsAndTheOrderHolds)
{
    auto later = std::make_unique<QMainWindow>();
    ViewUtility::registerApplicationWindow(later.get());
    // SetUp registered the main window before `later`. Registering it again must not move it
    // behind.
    ViewUtility::registerApplicationWindow(main.get()); // listed already: keeps its place
    EXPECT_EQ(ViewUtility::mainWindow(), main.get());

    auto *first = new QWidget(), *second = new QWidget();
    ViewUtility::addWindow(first);
    ViewUtility::addWindow(second);
    // Pushing a listed window moves it to the end and does not list it twice.
    ViewUtility::addWindow(first);
    EXPECT_EQ(ViewUtility::subWindows(), (QList<QWidget *>{second, first}));
    delete first; // destroyed without being taken out
    EXPECT_EQ(ViewUtility::subWindows(), QList<QWidget *>{second});
    EXPECT_EQ(ViewUtility::lastWindow(), second);
    delete second;
    // With no dialog left, the last window is the main window again.
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());

    // The next registered window takes over as the main one, and once that is gone too, both
    // functions return null.
    main.reset();
    EXPECT_EQ(ViewUtility::mainWindow(), later.get());
    later.reset();
    EXPECT_EQ(ViewUtility::mainWindow(), nullptr);
    EXPECT_EQ(ViewUtility::lastWindow(), nullptr);
}

TEST_F(ViewUtilityTest, ToastsFromAnyThreadAppearOnTheMainThreadInOrder)
{
    // join() below blocks the main thread, so these calls have to return without waiting for it;
    // otherwise both threads would wait for each other. The toasts appear once the polling lets
    // the event loop run.
    std::thread worker([] {
        ViewUtility::showToastFail(QStringLiteral("first"));
        ViewUtility::showToastSuccess(QStringLiteral("second"));
    });
    worker.join();
    QWidget *view = main->centralWidget();
    QTRY_COMPARE_WITH_TIMEOUT(toasts(view).size(), 2, 5000);
    EXPECT_EQ(toasts(view).at(0)->message(), QStringLiteral("first"));
    EXPECT_EQ(toasts(view).at(1)->message(), QStringLiteral("second"));
    for (ToastView *toast : toasts(view)) {
        // Widgets may live on the main thread alone, so the toasts must be created there although
        // a worker asked for them.
        EXPECT_EQ(toast->thread(), QThread::currentThread());
        EXPECT_FALSE(toast->icon().isNull());
    }
}

TEST_F(ViewUtilityTest, ToastGoesToTheNewestDialogWindow)
{
    // Deleted at the end of the test, before the main window that is its parent, so it is not
    // deleted twice.
    auto dialog = std::make_unique<QWidget>();
    dialog->resize(300, 200);
    ViewUtility::addWindow(dialog.get());
    ViewUtility::showToastSuccess(QStringLiteral("in the dialog"));
    QTRY_COMPARE_WITH_TIMEOUT(toasts(dialog.get()).size(), 1, 5000);
    EXPECT_TRUE(toasts(main->centralWidget()).isEmpty());
}

TEST_F(ViewUtilityTest, AFailureToastReplacesTheLoadingIndicator)
{
    QWidget *view = main->centralWidget();
    ViewUtility::showLoadingWithTime(30);
    // Waits for the indicator to be there first; otherwise the toast would have nothing to
    // replace, and the test would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(pravelo::uikit::activityView(view) != nullptr, 5000);
    QPointer<ActivityView> indicator = pravelo::uikit::activityView(view);

    ViewUtility::showToastFail(QStringLiteral("refused"));
    QTRY_COMPARE_WITH_TIMEOUT(toasts(view).size(), 1, 5000);
    // The indicator may still be fading when the toast appears, so being on its way out is enough
    // here.
    EXPECT_TRUE(indicator.isNull() || indicator->isHiding());
    QTRY_VERIFY_WITH_TIMEOUT(indicator.isNull(), 5000);
}

TEST_F(ViewUtilityTest, AFailureToastStaysUntilItCanBeRead)
{
    QWidget *view = main->centralWidget();
    const QString shortText = QStringLiteral("Refused");
    const QString longText = QStringLiteral("The recording folder is full. Choose another folder in the settings.");
    ViewUtility::showToastFail(shortText);
    ViewUtility::showToastFail(longText);
    ViewUtility::showToastSuccess(QStringLiteral("Saved"));
    QTRY_COMPARE_WITH_TIMEOUT(toasts(view).size(), 3, 5000);
    EXPECT_GE(toasts(view).at(0)->style().fadeInOutDelay, 1.0);
    // The time grows by one second for every 15 characters: this text has 68, so it stays for at
    // least 1 + 68 / 15, about 5.5 seconds. The 0.01 allows for rounding.
    EXPECT_GE(toasts(view).at(1)->style().fadeInOutDelay, 1.0 + longText.size() / 15.0 - 0.01);
    EXPECT_EQ(toasts(view).at(2)->style().fadeInOutDelay, 1.0) << "news keeps the short toast";
}

TEST_F(ViewUtilityTest, AFailureIsAnAlertThatNamesWhatToDoAndLogsTheCause)
{
    // Set up before the failure is shown, so that its log entry can be counted below.
    pravelo::test::LogFile log;
    QWidget *view = main->centralWidget();
    ViewUtility::showFailure(QStringLiteral("The camera could not be found"),
                             QStringLiteral("Turn it on, then search again."),
                             QStringLiteral("QVTcpClient: connection refused (errno 111)"));
    AlertView *alert = nullptr;
    // The search is repeated inside the condition because the alert may not exist yet; when the
    // wait succeeds, `alert` holds the one found.
    QTRY_VERIFY_WITH_TIMEOUT((alert = view->findChild<AlertView *>()) != nullptr, 5000);
    EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("The camera could not be found"));
    EXPECT_EQ(alert->messageLabel()->text(), QStringLiteral("Turn it on, then search again."));
    // A failure leaves nothing to choose, so one button is enough.
    EXPECT_TRUE(alert->cancleBtn()->isHidden());
    EXPECT_TRUE(toasts(view).isEmpty()) << "no toast for a failure told by an alert";
    for (QLabel *label : view->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("errno"))) << "the raw cause is for the log";
    EXPECT_EQ(log.count("connection refused (errno 111)"), 1);
    // Taken before the click, since closing deletes the alert and the plain pointer would then no
    // longer be usable.
    QPointer<AlertView> open(alert);
    alert->confirmBtn()->click();
    QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), 5000);
}

TEST_F(ViewUtilityTest, ExpiredLoadingWithoutHandlerSaysTheActionFailed)
{
    QWidget *view = main->centralWidget();
    ViewUtility::showLoadingWithTime(0.2);
    QTRY_COMPARE_WITH_TIMEOUT(toasts(view).size(), 1, 5000);
    EXPECT_EQ(toasts(view).front()->message(), L10n::baseActionFailed.text());
    // Compares the literal text as well, so that a missing translation cannot match itself.
    EXPECT_EQ(toasts(view).front()->message(), QStringLiteral("Operation failed"));
}

TEST_F(ViewUtilityTest, HideLoadingStopsTheTimeout)
{
    QWidget *view = main->centralWidget();
    int calls = 0;
    ViewUtility::showLoadingWithTime(0.3, [&calls] { ++calls; });
    // Follows at once, with no event loop run in between, so hiding has to work even for an
    // indicator that was just asked for.
    ViewUtility::hideLoading();
    QTest::qWait(800);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(pravelo::uikit::activityView(view), nullptr);
    EXPECT_TRUE(toasts(view).isEmpty());

    // An earlier hide must not affect a later indicator: its handler is called as usual, once its
    // own limit has passed.
    ViewUtility::showLoadingWithTime(0.2, [&calls] { ++calls; });
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
}

} // namespace
