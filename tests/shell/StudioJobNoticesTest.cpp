// The global manager's notices on screen: the loading indicator of a live or card-recording start
// and the recording failure toasts, over the main window (pictures saved for a look).

#include "shell/StudioJobNotices.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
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

TEST_F(StudioJobNoticesTest, LoadingAndRecordingFailuresShowOverTheWindow)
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

    // A camera's refusal is an alert that names the camera, not a toast.
    ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en")));
    notices.showRecordFail(QStringLiteral("Cam A"));
    notices.showActionFailed(QStringLiteral("Cam B"));
    notices.showCannotKeepUp();
    test::settleEvents();
    QStringList titles;
    for (const uikit::AlertView *alert : main->findChildren<uikit::AlertView *>())
        titles.append(alert->titleLabel()->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Could not start recording: Cam A refused it"))) << titles.join('|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Operation failed: Cam B refused it"))) << titles.join('|').toStdString();
    // An output that cannot keep up names no camera and asks for nothing: it stays a toast.
    QStringList messages;
    for (const uikit::ToastView *toast : main->findChildren<uikit::ToastView *>())
        messages.append(toast->message());
    EXPECT_EQ(messages, QStringList{uikit::localized("outputCannotKeepUp")}) << messages.join('|').toStdString();
    save("record-fail");
}

} // namespace
