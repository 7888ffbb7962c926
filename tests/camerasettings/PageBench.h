#pragma once
// For the tests of the camera-settings pages: the cameras of CameraBench, a shown main window
// where the pages' dialogs, menus and toasts go, clicks and slider drags as the user makes them,
// and screenshots for review (PRAVELO_SCREENSHOT_DIR).

#include "CameraBench.h"

#include "support/CameraAddress.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "support/WidgetPicture.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

#include <QDir>
#include <QMainWindow>
#include <QSlider>
#include <QStyle>

namespace camtest {

using pravelo::test::settleEvents;

inline QString screenshotDir() { return qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR"); }

// The view drawn over the studio's dark ground, as `name`.png, when screenshots are asked for.
inline void saveForReview(QWidget &view, const QString &name)
{
    const QString dir = screenshotDir();
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    settleEvents(); // the buttons show their images on the next turn
    const QColor ground = pravelo::uikit::colorFromHexString(pravelo::uikit::MacroColor::darkBackground);
    EXPECT_TRUE(pravelo::test::drawnOver(view, ground).save(dir + "/" + name + ".png"));
}

// A click as the user makes it. The buttons ignore a press that follows the previous click
// within a few milliseconds (a bounce): a pause first keeps every click a click.
inline void tap(QWidget *widget, QPoint at = {})
{
    QTest::qWait(15);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// The centre of the slider's handle when it stands at `value`.
inline QPoint handleAt(const QSlider &slider, int value)
{
    const int length = slider.style()->pixelMetric(QStyle::PM_SliderLength, nullptr, &slider);
    const int x = QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), value, slider.width() - length);
    return {x + length / 2, slider.height() / 2};
}

// Presses the handle, moves it in steps towards `value`, runs `whileHeld`, and lets it go.
inline void drag(QSlider &slider, int value, const std::function<void()> &whileHeld = {})
{
    const QPoint from = handleAt(slider, slider.value());
    const QPoint to = handleAt(slider, value);
    QTest::mousePress(&slider, Qt::LeftButton, {}, from);
    ASSERT_TRUE(slider.isSliderDown());
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(&slider, from + (to - from) * step / 5);
    if (whileHeld)
        whileHeld();
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, to);
}

// The value entries of a camera command: its head without the envelope.
inline QJsonObject valuesOf(const QJsonObject &message)
{
    QJsonObject head = message["head"].toObject();
    for (const char *envelope : {"type", "msgValue", "msg", "fromId"})
        head.remove(envelope);
    return head;
}

// The messages of the toasts shown in the window and the dialog windows it holds.
inline QStringList toastsShown(QWidget *window)
{
    QStringList shown;
    for (const auto *toast : window->findChildren<pravelo::uikit::ToastView *>())
        shown << toast->message();
    return shown;
}

// The titles of the failure alerts open now (they stay until closed).
inline QStringList alertsShown()
{
    QStringList titles;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *alert = qobject_cast<pravelo::uikit::AlertView *>(widget); alert && alert->isVisible() && !alert->isDismissed())
            titles << alert->titleLabel()->text();
    return titles;
}

// Waits for an open alert titled `title` and closes it, so that a later one can be told apart.
inline bool toldAndClosed(const QString &title)
{
    pravelo::uikit::AlertView *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *alert = qobject_cast<pravelo::uikit::AlertView *>(widget);
                alert && alert->isVisible() && !alert->isDismissed() && alert->titleLabel()->text() == title)
                found = alert;
        return found != nullptr;
    }, kSettingsWaitMs);
    if (!shown)
        return false;
    found->dismiss();
    settleEvents();
    return true;
}

// The English title of a command `camera` refused.
inline QString refusedBy(const EntityPtr &camera) { return "Operation failed: " + camera->deviceShortName() + " refused it"; }

class PageBench : public CameraBench {
protected:
    void SetUp() override
    {
        CameraBench::SetUp();
        pravelo::uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        main_ = std::make_unique<QMainWindow>();
        main_->setCentralWidget(new QWidget());
        main_->resize(900, 760);
        pravelo::uikit::ViewUtility::registerApplicationWindow(main_.get());
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    }

    void TearDown() override
    {
        settleEvents();
        while (!pravelo::uikit::ViewUtility::subWindows().isEmpty())
            pravelo::uikit::ViewUtility::removeLastWindow();
        main_.reset();
        CameraBench::TearDown();
    }

    // A camera-sim at this process's index-th address, connected and read.
    EntityPtr connectSim(NetCamera &cam, int index = 0)
    {
        if (!service)
            makeService();
        cam = startCamera(pravelo::test::cameraAddress(index), QString::number(index));
        return connectNetwork(cam);
    }

    // Shows a page in the main window.
    template <class Page>
    std::unique_ptr<Page> show(std::unique_ptr<Page> page)
    {
        page->setParent(main_->centralWidget());
        page->move(0, 0);
        page->show();
        settleEvents();
        return page;
    }

    std::unique_ptr<QMainWindow> main_;
};

} // namespace camtest
