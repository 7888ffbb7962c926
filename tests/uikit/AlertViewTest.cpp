/*
 * Opens alerts over a main window and checks where they land, which presses and keys close them,
 * and which window counts as the last one afterwards. An alert without a content view is laid over
 * a window that is already there, while one given a content view gets a window of its own, listed
 * in ViewUtility::subWindows(). Where a test asks whether an alert has closed, it lets the events
 * settle and then looks at a QPointer, which reads null once the alert is deleted. That window
 * list outlives a single alert, so loops over cases dismiss whatever is still open before the next
 * round.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "support/MainWindowFixture.h"

#include <memory>

#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/RectButton.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;
using pravelo::test::settleEvents;

namespace {

// The inherited main window is the one the alerts attach to. Tests that need it absent must not
// use this fixture, as the last test of the file shows.
class AlertViewTest : public pravelo::test::MainWindowFixture {
protected:
    // The central widget is the parent of both a plain alert and its mask, so the expected
    // geometry is taken from its rectangle and not from the outer window.
    QWidget *centre() const { return main->centralWidget(); }

    // Gives a content view whose size decides the size of the dialog. It has no parent when it is
    // returned: a dialog that shows it takes it into its own window, and a test that does not hand
    // it over has to delete it.
    static QWidget *sizedView(int width, int height)
    {
        auto *view = new QWidget();
        view->resize(width, height);
        return view;
    }
};

// Fixes the layout of an alert without a content view for three button rows: two buttons, none,
// and a confirm button alone. All three are 268 wide, and only the heights depend on the text.
TEST_F(AlertViewTest, MessageDialogGeometry)
{
    auto *alert = new AlertView();
    alert->show(QStringLiteral("Delete"), QStringLiteral("Remove this camera?"), nullptr, AlertViewTitleType::nomal,
                AlertViewButtonType::nomal);
    EXPECT_EQ(alert->parentWidget(), centre());
    EXPECT_EQ(alert->geometry(), centre()->rect());
    // The label heights depend on the font of the machine, so they are measured here and the
    // expected body height is built from them. With a title of 20 and a message of 17, the body
    // would be 20 + 17 + 153 = 190 high.
    const int title = alert->titleLabel()->height(), message = alert->messageLabel()->height();
    // A label of height zero would let the sums below hold for an alert that shows no text, so the
    // test stops here in that case.
    ASSERT_GT(title, 0);
    ASSERT_GT(message, 0);
    QWidget *body = alert->backView();
    EXPECT_EQ(body->width(), 268);
    EXPECT_EQ(body->height(), title + message + 153);
    EXPECT_EQ(body->geometry().center(), alert->rect().center());
    // Two buttons share what 60 pixels of margin leave of the body: (268 - 60) / 2 = 104 each. A
    // confirm button alone, further down, gets 268 - 50 = 218.
    EXPECT_EQ(alert->confirmBtn()->width(), (268 - 60) / 2);
    EXPECT_EQ(alert->cancleBtn()->width(), (268 - 60) / 2);
    // The mask is a sibling of the alert, not its child: both have the central widget as parent
    // and cover all of it.
    EXPECT_EQ(alert->maskView()->parentWidget(), centre());
    EXPECT_EQ(alert->maskView()->geometry(), centre()->rect());

    auto *plain = new AlertView();
    plain->show(QStringLiteral("Delete"), QStringLiteral("Remove this camera?"), nullptr, AlertViewTitleType::nomal,
                AlertViewButtonType::noButton);
    // Without the button row 25 + 30 + 22 = 77 is added to the two labels instead of 153, so the
    // body is 76 lower than the one with buttons. The label heights measured on the first alert
    // serve again because the texts are the same.
    EXPECT_EQ(plain->backView()->height(), title + message + 25 + 30 + 22) << "the margin stays without buttons";
    EXPECT_TRUE(plain->buttonBackView()->isHidden());

    auto *empty = new AlertView();
    empty->show(QStringLiteral("Saved"), QString(), nullptr, AlertViewTitleType::nomal,
                AlertViewButtonType::noCancleButton);
    // An empty message takes no height at all, yet the button row still starts 70 below the end of
    // the title.
    EXPECT_EQ(empty->messageLabel()->height(), 0);
    const QRect titleFrame = empty->titleLabel()->geometry();
    EXPECT_EQ(empty->buttonBackView()->y(), titleFrame.y() + titleFrame.height() + 70);
    EXPECT_EQ(empty->confirmBtn()->width(), 268 - 50);
    EXPECT_TRUE(empty->cancleBtn()->isHidden());
}

// The fit has to be worked out again whenever a title changes, in both directions: a long title
// makes the font smaller, and a short one set later brings back the full 16 pixels.
TEST_F(AlertViewTest, AButtonTitleTooLongForItsButtonShrinksToOneLine)
{
    auto *alert = new AlertView();
    alert->show(QStringLiteral("Notice"), QStringLiteral("Playing online uses the network."), nullptr,
                AlertViewTitleType::closeButtonTitle, AlertViewButtonType::nomal);
    // Retitled after show(), as the callers do.
    alert->cancleBtn()->setTitle(QStringLiteral("Continue playing"));
    alert->confirmBtn()->setTitle(QStringLiteral("Download"));
    settleEvents();
    for (CustomButton *button : {alert->cancleBtn(), alert->confirmBtn()}) {
        const QFontMetricsF metrics(button->font());
        // The title must leave 10 pixels of the button's width free. On a button 104 wide, for
        // example, the text may be at most 94 wide.
        EXPECT_LE(metrics.horizontalAdvance(button->title()) + 10, button->width()) << button->title().toStdString();
        // Without this check a title broken over two lines could pass as one that fits.
        EXPECT_FALSE(button->titleLable()->wordWrap()) << button->title().toStdString();
        const QRect label = button->titleLable()->geometry();
        EXPECT_GE(label.left(), -5) << "the title starts inside the button";
    }
    EXPECT_LT(alert->cancleBtn()->font().pixelSize(), 16);
    EXPECT_EQ(alert->confirmBtn()->font().pixelSize(), 16) << "a title that fits keeps its size";

    alert->cancleBtn()->setTitle(QStringLiteral("Play"));
    settleEvents();
    EXPECT_EQ(alert->cancleBtn()->font().pixelSize(), 16) << "a shorter title grows back";
}

// With a content view the size of the view decides the size of the dialog, up to a limit set by
// the main window and the screen.
TEST_F(AlertViewTest, ContentViewGeometry)
{
    auto *wide = new AlertView();
    // The last argument asks for a width of 260, but the content view is 500 wide and its width
    // wins, as alertWidth shows.
    wide->show(QStringLiteral("Pick"), QString(), sizedView(500, 200), AlertViewTitleType::closeButtonTitle,
               AlertViewButtonType::nomal, 260);
    EXPECT_EQ(wide->alertWidth, 500);
    ASSERT_NE(wide->backWindow(), nullptr);
    // The 150 added to the content height are 40 for the title bar above it, where the content
    // starts at y 40, and 110 below it for the buttons: 200 + 150 = 350.
    EXPECT_EQ(wide->backWindow()->size(), QSize(500, 200 + 150));
    EXPECT_EQ(wide->contentView()->geometry(), QRect(0, 40, 500, 200));
    // The new window becomes the last one at once, so whatever asks for the last window from now
    // on gets this dialog and not the main window.
    EXPECT_EQ(ViewUtility::lastWindow(), wide->backWindow());
    // A dialog that belongs to the main window, so that a window manager keeps it above it.
    const QWindow *own = wide->backWindow()->windowHandle();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->type(), Qt::Dialog);
    EXPECT_EQ(own->transientParent(), main->windowHandle());
    // Centred on the main window.
    EXPECT_EQ(wide->backWindow()->frameGeometry().center().x(), main->frameGeometry().center().x());

    // The number is what the window adds to the height of its content: title bar and button row,
    // 40 + 110, or the title bar alone.
    const std::pair<AlertViewButtonType, int> rows[] = {{AlertViewButtonType::nomal, 150},
                                                        {AlertViewButtonType::noButton, 40}};
    for (const auto &[buttons, extra] : rows) {
        // Two bounds apply and the smaller one wins. With a central widget 700 high and 800
        // available on the screen, the row with buttons gives min(600, 650) = 600, so content
        // asked for at 680 is cut to 600 and the window is 750 high.
        const int limit = std::min(centre()->height() - 100, main->screen()->availableGeometry().height() - extra);
        auto *tall = new AlertView();
        tall->show(QString(), QString(), sizedView(300, limit + 80), AlertViewTitleType::closeButtonTitle, buttons);
        EXPECT_EQ(tall->contentView()->height(), limit);
        EXPECT_EQ(tall->backWindow()->height(), limit + extra);
        EXPECT_EQ(tall->buttonBackView()->isHidden(), buttons == AlertViewButtonType::noButton)
            << "the row that would lie outside the body is not shown";
        // Each dialog is dismissed before the next one opens, since a dialog left open would be
        // the last window for the one after it.
        tall->dismiss();
    }
}

// Runs one press per case and checks two things apart from each other: whether a handler ran, and
// whether the dialog went away. A cancel handler keeps the dialog open by being there, even with
// autoRemove on, whereas confirm closes after its handler unless autoRemove is off. Close and back
// run their handler and close as well.
TEST_F(AlertViewTest, HandlersDecideWhetherTheDialogCloses)
{
    struct Case {
        const char *name;
        AlertViewTitleType title;
        std::function<void(AlertView *)> press;
        // When false, no handler is set at all, which is how the cancel button comes to close the
        // dialog by itself.
        bool setHandlerThatDoesNothing;
        bool autoRemove;
        bool staysOpen;
    };
    const Case cases[] = {
        {"cancel with a handler", AlertViewTitleType::nomal, [](AlertView *a) { a->cancleBtn()->click(); }, true, true,
         true},
        {"cancel without a handler", AlertViewTitleType::nomal, [](AlertView *a) { a->cancleBtn()->click(); }, false,
         true, false},
        {"confirm, autoRemove off", AlertViewTitleType::nomal, [](AlertView *a) { a->confirmBtn()->click(); }, true,
         false, true},
        {"confirm", AlertViewTitleType::nomal, [](AlertView *a) { a->confirmBtn()->click(); }, true, true, false},
        {"close", AlertViewTitleType::closeButtonTitle, [](AlertView *a) { a->closeBtn()->click(); }, true, true,
         false},
        {"back", AlertViewTitleType::backButtonTitle, [](AlertView *a) { a->backArrowButton()->click(); }, true, true,
         false},
    };
    for (const Case &c : cases) {
        // The alert deletes itself when it closes, so a plain pointer would dangle after the
        // press. The QPointer turns null and is what the checks below rely on.
        QPointer<AlertView> alert = new AlertView();
        int calls = 0;
        alert->show(QStringLiteral("Title"), QStringLiteral("Message"), nullptr, c.title, AlertViewButtonType::nomal);
        alert->autoRemove = c.autoRemove;
        if (c.setHandlerThatDoesNothing) {
            // All four handlers raise the same counter, so a count of exactly 1 also shows that a
            // press did not run a second handler, such as close together with cancel.
            alert->cancelHandler = [&calls] { ++calls; };
            alert->completionHandler = [&calls] { ++calls; };
            alert->closeHandler = [&calls] { ++calls; };
            alert->backHandler = [&calls] { ++calls; };
        }
        c.press(alert);
        settleEvents();
        EXPECT_EQ(calls, c.setHandlerThatDoesNothing ? 1 : 0) << c.name;
        EXPECT_EQ(!alert.isNull(), c.staysOpen) << c.name;
        // Cases that stay open are closed here. Otherwise the dialog would lie under the next
        // case, and the main window would not be the last window again.
        if (alert)
            alert->dismiss();
        settleEvents();
        EXPECT_EQ(ViewUtility::lastWindow(), main.get()) << c.name;
    }
}

// The window list has to stay right when dialogs close out of order and when one is dismissed more
// than once. It runs from the oldest window to the newest, and its end is what lastWindow()
// returns.
TEST_F(AlertViewTest, NestedDialogsAndRepeatedDismissKeepTheWindowListRight)
{
    QPointer<AlertView> first = new AlertView();
    first->show(QStringLiteral("Settings"), QString(), sizedView(300, 200), AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    // The window is watched on its own, because it can be deleted while the test still compares
    // pointers to it.
    QPointer<QWidget> firstWindow = first->backWindow();
    ASSERT_TRUE(firstWindow);

    // A plain dialog from inside the first lies in its window and dims it.
    QPointer<AlertView> message = new AlertView();
    // Without a content view the alert makes no window, so it ends up in the newest one, here that
    // of the first dialog.
    message->show(QStringLiteral("Sure?"), QString(), nullptr, AlertViewTitleType::nomal, AlertViewButtonType::nomal);
    EXPECT_EQ(message->window(), firstWindow.data());
    EXPECT_EQ(message->maskView()->window(), firstWindow.data());
    message->dismiss();
    settleEvents();

    // A dialog with its own window dims the first dialog's window and opens beside it.
    QPointer<AlertView> second = new AlertView();
    second->show(QStringLiteral("Colour"), QString(), sizedView(300, 200), AlertViewTitleType::closeButtonTitle,
                 AlertViewButtonType::nomal);
    QPointer<QWidget> secondWindow = second->backWindow();
    EXPECT_EQ(second->maskView()->window(), firstWindow.data());
    // The second window is a child of the main window, not of the first dialog's window. That is
    // why it survives when the first one closes below.
    EXPECT_EQ(secondWindow->parentWidget(), main.get());
    EXPECT_EQ(ViewUtility::subWindows(), (QList<QWidget *>{firstWindow, secondWindow}));

    // The first dialog closes twice while the second is still open: only its own window goes.
    first->dismiss();
    // The repeated call must find its work already done. If it simply took the last entry off the
    // list, the window of the second dialog would be lost.
    first->dismiss();
    settleEvents();
    EXPECT_EQ(ViewUtility::subWindows(), (QList<QWidget *>{secondWindow}));
    EXPECT_EQ(ViewUtility::lastWindow(), secondWindow.data());

    second->closeBtn()->click();
    settleEvents();
    EXPECT_TRUE(ViewUtility::subWindows().isEmpty());
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());
    // Taking a window off the list is not enough: it must also be deleted, or each dialog would
    // leave a hidden window behind.
    EXPECT_TRUE(secondWindow.isNull());
}

// A failure told while the newest dialog's window is hidden (its screen handed over to another)
// or closing (its confirm button's handler failed) opens where the user sees it: over the main
// window, as does a toast.
TEST_F(AlertViewTest, AFailureOpensOverTheMainWindowWhenTheNewestDialogIsHiddenOrClosing)
{
    const QString what = QStringLiteral("Could not connect");
    // Captures the text by copy, so that the copy of the lambda stored as a handler does not
    // depend on a local of the test.
    const auto tellFailure = [what] {
        ViewUtility::showFailure(what, QStringLiteral("Turn the camera on, then try again."));
        ViewUtility::showToastFail(QStringLiteral("Refused"));
    };
    for (const bool hidden : {true, false}) {
        const char *name = hidden ? "hidden" : "closing";
        QPointer<AlertView> dialog = new AlertView();
        dialog->show(QStringLiteral("Search"), QString(), sizedView(300, 200), AlertViewTitleType::closeButtonTitle,
                     AlertViewButtonType::nomal);
        ASSERT_TRUE(dialog->backWindow());
        // Set in both rounds, but run from the button only in the closing one. There the failure
        // is told from inside the confirm handler, while the dialog's window is still there and on
        // its way out.
        dialog->completionHandler = tellFailure;
        if (hidden) {
            dialog->backWindow()->hide();
            tellFailure();
        } else {
            dialog->confirmBtn()->click();
        }
        settleEvents();
        AlertView *failure = nullptr;
        // showFailure() does not hand back the alert it opens, so it is looked for among all
        // widgets by its title. The dialog of the test is titled differently and cannot be taken
        // for it.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *alert = qobject_cast<AlertView *>(widget); alert && alert->titleLabel()->text() == what)
                failure = alert;
        ASSERT_TRUE(failure) << name << ": the failure alert was lost";
        EXPECT_TRUE(failure->isVisible()) << name;
        EXPECT_EQ(failure->window(), main.get()) << name;
        const QList<ToastView *> toasts = centre()->findChildren<ToastView *>();
        EXPECT_EQ(toasts.size(), 1) << name;
        // Toasts left over would be counted again in the second round, where exactly one is
        // expected.
        qDeleteAll(toasts);
        failure->confirmBtn()->click();
        // In the closing round the dialog should be gone by now, so only a QPointer that is still
        // set is dismissed. In the hidden round this is what closes it.
        if (dialog)
            dialog->dismiss();
        settleEvents();
        EXPECT_EQ(ViewUtility::lastWindow(), main.get()) << name;
    }
}

// Closing the newest dialog has to make the one beneath it active, not leave the keyboard with no
// window or with the main window.
TEST_F(AlertViewTest, FocusReturnsToTheDialogWindowUnderneath)
{
    auto *first = new AlertView();
    first->show(QStringLiteral("One"), QString(), sizedView(300, 200), AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    QWidget *firstWindow = first->backWindow();
    // Each window must have become active before the next step. Without that wait, the last check
    // could be met by an activation still under way from the first show().
    ASSERT_TRUE(QTest::qWaitForWindowActive(firstWindow));
    auto *second = new AlertView();
    second->show(QStringLiteral("Two"), QString(), sizedView(200, 100), AlertViewTitleType::closeButtonTitle,
                 AlertViewButtonType::noButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(second->backWindow()));
    second->dismiss();
    settleEvents();
    EXPECT_TRUE(QTest::qWaitForWindowActive(firstWindow));
    first->dismiss();
}

// Escape takes the same way as the button that leaves the dialog: close or back where the title
// bar has one, else cancel, else the single confirm button. The handler of that button runs and
// the dialog closes, except when a cancel handler keeps it open.
TEST_F(AlertViewTest, EscapeDoesWhatTheDialogsWayOutDoes)
{
    struct Case {
        const char *name;
        AlertViewTitleType title;
        AlertViewButtonType buttons;
        const char *handler; // the one handler Escape runs
        bool asksFirst;      // a cancel handler that keeps the dialog open (a confirmation)
    };
    const Case cases[] = {
        {"close button", AlertViewTitleType::closeButtonTitle, AlertViewButtonType::nomal, "close", false},
        {"back button", AlertViewTitleType::backButtonTitle, AlertViewButtonType::noButton, "back", false},
        {"cancel", AlertViewTitleType::nomal, AlertViewButtonType::nomal, "cancel", false},
        {"cancel that asks first", AlertViewTitleType::nomal, AlertViewButtonType::nomal, "cancel", true},
        {"the only button", AlertViewTitleType::nomal, AlertViewButtonType::noCancleButton, "confirm", false},
    };
    for (const Case &c : cases) {
        QPointer<AlertView> alert = new AlertView();
        QWidget *content = sizedView(300, 200);
        auto *field = new QLineEdit(content);
        alert->show(QStringLiteral("Pick"), QString(), c.title == AlertViewTitleType::nomal ? nullptr : content,
                    c.title, c.buttons);
        // Plain alerts are shown without the content view, so nothing else owns it. Its line edit
        // goes with it, which is why field is used below only for the other title types.
        if (c.title == AlertViewTitleType::nomal)
            delete content;
        QStringList ran;
        alert->completionHandler = [&ran] { ran << "confirm"; };
        alert->closeHandler = [&ran] { ran << "close"; };
        alert->backHandler = [&ran] { ran << "back"; };
        // Only the asking case gets a cancel handler, because having one is enough to keep the
        // dialog open.
        if (c.asksFirst)
            alert->cancelHandler = [&ran] { ran << "cancel"; };
        QWidget *target = alert->window();
        if (c.title != AlertViewTitleType::nomal) {
            field->setFocus();
            target = field; // a key in a field of the dialog reaches the dialog too
        }
        // Return is tried before Escape, since Escape closes most of these dialogs and would leave
        // no target for a second key.
        QTest::keyClick(target, Qt::Key_Return);
        settleEvents();
        EXPECT_TRUE(ran.isEmpty()) << c.name << ": Return presses nothing";
        QTest::keyClick(target, Qt::Key_Escape);
        settleEvents();
        // A plain cancel has no handler set, so an empty list is expected although the dialog
        // closes. The other cases expect exactly one name: "the only button", for example, gives
        // {"confirm"}.
        const QStringList expected = c.asksFirst || QLatin1String(c.handler) != QLatin1String("cancel")
                                         ? QStringList{QString::fromLatin1(c.handler)}
                                         : QStringList{};
        EXPECT_EQ(ran, expected) << c.name;
        EXPECT_EQ(!alert.isNull(), c.asksFirst) << c.name;
        if (alert)
            alert->dismiss();
        settleEvents();
        EXPECT_EQ(ViewUtility::lastWindow(), main.get()) << c.name;
    }

    // Only the newest of two open dialogs closes.
    QPointer<AlertView> under = new AlertView();
    under->show(QStringLiteral("One"), QString(), sizedView(300, 200), AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    QPointer<AlertView> over = new AlertView();
    over->show(QStringLiteral("Two"), QString(), sizedView(200, 100), AlertViewTitleType::closeButtonTitle,
               AlertViewButtonType::noButton);
    // The key goes to the upper window alone. The lower dialog must still be there afterwards and
    // needs an Escape of its own.
    QTest::keyClick(over->backWindow(), Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(over.isNull());
    ASSERT_FALSE(under.isNull());
    QTest::keyClick(under->backWindow(), Qt::Key_Escape);
    settleEvents();
    EXPECT_TRUE(under.isNull());
}

// Centring on the main window gives way to the screen: the whole frame must lie in the available
// area, not just the part below the title bar.
TEST_F(AlertViewTest, ADialogOpensInsideTheScreenOfTheMainWindow)
{
    const QRect area = main->screen()->availableGeometry();
    // The main window pushed against each edge: a dialog centred on it would cross that edge.
    const QPoint corners[] = {{area.right() - 300, area.top()},
                              {area.left() - 600, area.bottom() - 300},
                              {area.left(), area.top() - 400}};
    for (const QPoint &corner : corners) {
        main->move(corner);
        settleEvents();
        // One size is wide and the other very tall, so the placement is pressed both sideways and
        // up and down from each corner.
        for (const QSize content : {QSize(500, 200), QSize(300, 2000)}) {
            QPointer<AlertView> alert = new AlertView();
            alert->show(QStringLiteral("Tall"), QString(), sizedView(content.width(), content.height()),
                        AlertViewTitleType::closeButtonTitle, AlertViewButtonType::nomal);
            ASSERT_NE(alert->backWindow(), nullptr);
            const QRect placed = alert->backWindow()->frameGeometry();
            EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                               << placed.height() << " from " << corner.x() << "," << corner.y();
            // Its close button is on the screen and closes it.
            EXPECT_TRUE(area.contains(alert->closeBtn()->mapToGlobal(alert->closeBtn()->rect().center())));
            alert->dismiss();
            settleEvents();
        }
    }
    // Puts the main window back on the screen after the last corner, which had left its top 400
    // pixels above the edge.
    main->move(area.topLeft());
}

// The area that takes clicks is the full height of the title bar and at least as wide, not just
// the drawn cross.
TEST_F(AlertViewTest, TheCloseButtonTakesClicksAroundItsGlyph)
{
    QPointer<AlertView> alert = new AlertView();
    alert->show(QStringLiteral("Connect camera"), QString(), sizedView(400, 200), AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    CustomButton *close = alert->closeBtn();
    EXPECT_GE(close->width(), AlertView::titleBarHeight);
    EXPECT_EQ(close->height(), AlertView::titleBarHeight);
    // A click a little beside the cross, through the window as the pointer would give it.
    const QPoint centre = close->mapTo(alert->backWindow(), close->rect().center());
    // The click is sent to the native window and not to the button, so Qt itself must find the
    // widget under the point. Sent to the button directly, it would arrive even if another widget
    // lay over it.
    QTest::mouseClick(alert->backWindow()->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(-14, 12));
    settleEvents();
    EXPECT_TRUE(alert.isNull());
}

// dismissAlert() takes any widget inside a dialog and finds the alert by going up through the
// parents. Here it starts two levels down, at a child of the content view.
TEST_F(AlertViewTest, DismissAlertWalksUp)
{
    QPointer<AlertView> alert = new AlertView();
    QWidget *content = sizedView(300, 200);
    auto *inner = new QWidget(content);
    alert->show(QStringLiteral("Pick"), QString(), content, AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::nomal);
    int calls = 0;
    alert->completionHandler = [&calls] { ++calls; };
    alert->closeHandler = [&calls] { ++calls; };

    // A null pointer and a widget outside any dialog are both accepted and must leave the open
    // alert alone.
    AlertView::dismissAlert(nullptr);
    AlertView::dismissAlert(main.get()); // in no dialog: nothing
    settleEvents();
    ASSERT_TRUE(alert);
    AlertView::dismissAlert(inner);
    settleEvents();
    EXPECT_TRUE(alert.isNull());
    EXPECT_EQ(calls, 0) << "closing from inside runs no handler";
}

// A plain TEST without the fixture, so that no main window exists and show() has nothing to attach
// to.
TEST(AlertViewWithoutWindowTest, ShowDoesNothing)
{
    // The rest means something only if no earlier test left its main window registered, so this is
    // checked first.
    ASSERT_EQ(ViewUtility::mainWindow(), nullptr);
    // On the stack, unlike the alerts above, which delete themselves on closing. This one is never
    // opened and ends with the scope.
    AlertView alert;
    alert.show(QStringLiteral("Lost"), QStringLiteral("No window"), nullptr, AlertViewTitleType::closeButtonTitle,
               AlertViewButtonType::nomal);
    EXPECT_FALSE(alert.isVisible());
    EXPECT_EQ(alert.backWindow(), nullptr);
    EXPECT_TRUE(ViewUtility::subWindows().isEmpty());
}

} // namespace
