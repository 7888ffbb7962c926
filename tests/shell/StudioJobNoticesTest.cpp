// The global manager's notices on screen: the loading indicator of a live or card-recording start
// and the recording failure toasts, over the main window (pictures saved for a look).

#include "shell/StudioJobNotices.h"
#include "support/MainWindowFixture.h"
#include "uikit/L10n.h"
#include "uikit/ToastView.h"
#include "support/Wait.h"

#include <QDir>

using namespace pravelo;

namespace {

class StudioJobNoticesTest : public test::MainWindowFixture {
protected:
    void save(const char *name)
    {
        QDir().mkpath(QDir::tempPath() + "/pravelo-job-notices");
        main->grab().save(QDir::tempPath() + "/pravelo-job-notices/" + name + ".png");
    }
};

TEST_F(StudioJobNoticesTest, LoadingAndRecordingToastsShowOverTheWindow)
{
    shell::StudioJobNotices notices;
    bool timedOut = false;
    notices.showLoading(0.2, [&] { timedOut = true; });
    test::settleEvents();
    ASSERT_EQ(main->findChildren<uikit::ActivityView *>().size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timedOut; }, pravelo::test::kWaitLimitMs)); // the live start's time-out action
    notices.showLoading(30, {});
    QTest::qWait(400); // past the fade-in, for the saved picture
    save("loading");
    notices.hideLoading();
    test::settleEvents();

    notices.showRecordFail(QStringLiteral("Cam A"));
    notices.showActionFailed(QStringLiteral("Cam B"));
    notices.showCannotKeepUp();
    test::settleEvents();
    QStringList messages;
    for (const uikit::ToastView *toast : main->findChildren<uikit::ToastView *>())
        messages.append(toast->message());
    EXPECT_TRUE(messages.contains(QStringLiteral("Cam A") + uikit::localized("recordStartFailed"))) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("Cam B") + uikit::localized("baseActionFailed")));
    EXPECT_TRUE(messages.contains(uikit::localized("outputCannotKeepUp")));
    save("record-fail");
}

} // namespace
