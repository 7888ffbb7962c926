#pragma once
// For tests of dialogs and menus: a shown main window registered as the application's window, and
// a way to let queued work and deferred deletions run.

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "support/Wait.h"
#include "uikit/ViewUtility.h"

namespace pravelo::test {

// Runs queued calls and deferred deletions a few rounds (each dialog step takes one loop turn).
inline void settleEvents()
{
    for (int i = 0; i < 6; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Settles events until `state` holds; false when it still does not after `limit`.
inline bool settleUntil(const std::function<bool()> &state,
                        std::chrono::milliseconds limit = std::chrono::seconds(180))
{
    return waitUntil([&] {
        settleEvents();
        return state();
    }, limit);
}

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<QMainWindow>();
        main->setCentralWidget(new QWidget());
        main->resize(windowSize);
        uikit::ViewUtility::registerApplicationWindow(main.get());
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }

    void TearDown() override
    {
        settleEvents();
        while (!uikit::ViewUtility::subWindows().isEmpty())
            uikit::ViewUtility::removeLastWindow();
    }

    QSize windowSize{1000, 700};
    std::unique_ptr<QMainWindow> main;
};

} // namespace pravelo::test
