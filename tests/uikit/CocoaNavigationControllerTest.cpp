/*
 * Drives a stack of screens through pushes and pops and checks which screen shows, what each call
 * returns and what the delegate hears. A change without animation is finished when the call
 * returns, so its results are read at once. An animated one goes on in the event loop, so the test
 * waits for it with the common limit before it looks at the outcome.
 */
#include "uikit/CocoaNavigationController.h"

#include "support/Wait.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pravelo::uikit;

namespace {

// Keeps the delegate calls in order, so a test can check their number and sequence as well as the
// screens they name.
struct Recorder : CocoaNavigationControllerDelegate {
    struct Call {
        const char *what;
        QWidget *screen;
        bool animated;
    };
    QList<Call> calls;
    void willShow(CocoaNavigationController *, QWidget *screen, bool animated) override { calls.append({"will", screen, animated}); }
    void didShow(CocoaNavigationController *, QWidget *screen, bool animated) override { calls.append({"did", screen, animated}); }
};

// Four screens and a container that starts with the first. The other three have no parent until a
// test pushes them.
struct Stack {
    QWidget *screens[4];
    std::unique_ptr<CocoaNavigationController> navigation;
    Recorder recorder;

    Stack()
    {
        for (int i = 0; i < 4; ++i)
            screens[i] = new QLabel(QStringLiteral("screen %1").arg(i));
        navigation = std::make_unique<CocoaNavigationController>(screens[0], QRect(0, 0, 320, 200));
        navigation->setDelegate(&recorder);
    }
    // A popped screen stays a child of the container and is deleted with it, so leaving the list
    // of controllers is not enough for a delete here. Only screens with neither tie are deleted.
    ~Stack()
    {
        // Screens never pushed are not the container's children.
        for (QWidget *screen : screens)
            if (!navigation->viewControllers().contains(screen) && screen->parent() != navigation.get())
                delete screen;
    }
};

bool settled(const CocoaNavigationController &navigation)
{
    return QTest::qWaitFor([&] { return !navigation.isAnimating(); }, int(pravelo::test::kWaitLimit.count()));
}

} // namespace

TEST(CocoaNavigationController, PushWithoutAnimationShowsAtOnceAndTellsTheDelegate)
{
    Stack s;
    s.navigation->push(s.screens[1], false);
    EXPECT_EQ(s.navigation->topViewController(), s.screens[1]);
    EXPECT_EQ(s.screens[1]->geometry(), QRect(0, 0, 320, 200));
    EXPECT_FALSE(s.screens[1]->isHidden());
    EXPECT_TRUE(s.screens[0]->isHidden());
    ASSERT_EQ(s.recorder.calls.size(), 2);
    EXPECT_STREQ(s.recorder.calls[0].what, "will");
    EXPECT_STREQ(s.recorder.calls[1].what, "did");
    EXPECT_EQ(s.recorder.calls[1].screen, s.screens[1]);
    EXPECT_FALSE(s.recorder.calls[1].animated);
    EXPECT_EQ(navigationController(s.screens[1]), s.navigation.get());
    EXPECT_EQ(navigationController(s.screens[2]), nullptr);
}

// A refused pop changes nothing: it returns null or an empty list, and the delegate hears neither
// call.
TEST(CocoaNavigationController, PopsAndTheirRefusals)
{
    Stack s;
    EXPECT_EQ(s.navigation->pop(false), nullptr); // one screen: nothing happens
    EXPECT_TRUE(s.recorder.calls.isEmpty());
    for (int i = 1; i < 4; ++i)
        s.navigation->push(s.screens[i], false);

    const int calls = s.recorder.calls.size();
    // A child of the container that was never pushed. Being its child must not be mistaken for
    // being on the stack.
    QWidget *stranger = new QLabel(s.navigation.get());
    EXPECT_TRUE(s.navigation->popTo(stranger, false).isEmpty());
    EXPECT_TRUE(s.navigation->popTo(s.screens[3], false).isEmpty());
    EXPECT_EQ(s.navigation->viewControllers().size(), 4);
    EXPECT_EQ(s.recorder.calls.size(), calls);

    EXPECT_EQ(s.navigation->pop(false), s.screens[3]);
    EXPECT_EQ(navigationController(s.screens[3]), s.navigation.get()); // kept after the pop
    // The same screen can be pushed again after its pop, which makes the stack four high for
    // popToRoot(). The removed screens come back from the bottom up.
    s.navigation->push(s.screens[3], false);
    const QList<QWidget *> removed = s.navigation->popToRoot(false);
    EXPECT_EQ(removed, (QList<QWidget *>{s.screens[1], s.screens[2], s.screens[3]}));
    EXPECT_EQ(s.navigation->viewControllers(), QList<QWidget *>{s.screens[0]});
    EXPECT_FALSE(s.screens[0]->isHidden());
}

// A push during a slide is dropped, while a pop cuts in and takes over from it.
TEST(CocoaNavigationController, AnimatedChangesSlideAndRefuseAPushMeanwhile)
{
    Stack s;
    s.navigation->push(s.screens[1], true);
    EXPECT_TRUE(s.navigation->isAnimating());
    s.navigation->push(s.screens[2], true); // within the slide: dropped
    EXPECT_EQ(s.navigation->viewControllers().size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.recorder.calls.size() == 2; }, int(pravelo::test::kWaitLimit.count())));
    EXPECT_TRUE(s.recorder.calls[1].animated);
    EXPECT_EQ(s.recorder.calls[1].screen, s.screens[1]);
    EXPECT_EQ(s.screens[1]->geometry(), QRect(0, 0, 320, 200));
    EXPECT_FALSE(s.screens[1]->isHidden());
    ASSERT_TRUE(settled(*s.navigation));

    // A pop runs even during a slide; the earlier slide then leaves the popped screen hidden.
    s.navigation->push(s.screens[2], true);
    EXPECT_EQ(s.navigation->pop(true), s.screens[2]);
    ASSERT_TRUE(settled(*s.navigation));
    // No picture left behind: only the three screens remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.navigation->findChildren<QLabel *>(Qt::FindDirectChildrenOnly).size() == 3; },
                                int(pravelo::test::kWaitLimit.count())));
    // The first push gives will and did, the second only will, and the pop will and did: 2 + 1 + 2
    // = 5. Index 4 is therefore the end of the pop.
    ASSERT_EQ(s.recorder.calls.size(), 5); // the push's slide ended under the pop: no didShow for it
    EXPECT_EQ(s.recorder.calls[4].screen, s.screens[1]);
    EXPECT_TRUE(s.screens[2]->isHidden());
    EXPECT_FALSE(s.screens[1]->isHidden());
}
