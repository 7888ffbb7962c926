// The global manager's notices on screen: the loading indicator of a live or card-recording start
// and the recording failure toasts, over the main window (pictures saved for a look).

#include "screen/RecordSaveToast.h"
#include "shell/StudioJobNotices.h"
#include "support/MainWindowFixture.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/ToastView.h"
#include "support/Wait.h"

#include <QDir>
#include <QTemporaryDir>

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

// A local recording that could not start, or stopped because its file could not be written, says
// what to do by what its folder's file system says: another folder when it cannot be written,
// room when its disk is full, else another try.
TEST_F(StudioJobNoticesTest, ALocalRecordingThatCannotStartSaysWhatToDoAboutItsFolder)
{
    using screen::RecordSaveToast;
    ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en")));
    const QString folder = QStringLiteral("/media/studio/Recordings");
    struct Case {
        RecordSaveToast::FolderState state;
        bool whileRecording;
        const char *advice;
    };
    const Case cases[] = {
        {{false, -1}, false, "recordFolderNotWritableTip"},
        {{false, 0}, true, "recordFolderNotWritableTip"},
        {{true, 0}, false, "recordDiskFullTip"},
        {{true, RecordSaveToast::kFullDiskBytes - 1}, true, "recordDiskFullTip"},
        {{true, RecordSaveToast::kFullDiskBytes}, false, "recordLocalStartFailedTip"},
        {{true, -1}, false, "recordLocalStartFailedTip"}, // room unknown: no guess about the disk
        {{true, RecordSaveToast::kFullDiskBytes}, true, "recordLocalStoppedTip"},
    };
    for (const Case &c : cases) {
        const QString advice = RecordSaveToast::localRecordFailAdvice(folder, c.state, c.whileRecording);
        const QString expected = uikit::localized(c.advice);
        EXPECT_EQ(advice, expected.contains(QStringLiteral("%1")) ? expected.arg(folder) : expected)
            << c.advice << " " << c.state.freeBytes << " " << c.whileRecording;
    }

    // A folder that is a file: the alert over the window names the folder, no toast.
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(RecordSaveToast::folderState(file.fileName()).writable);
    EXPECT_TRUE(RecordSaveToast::folderState(home.path()).writable);
    EXPECT_GE(RecordSaveToast::folderState(home.path()).freeBytes, 0);
    shell::StudioJobNotices notices;
    notices.showLocalRecordFail(file.fileName());
    test::settleEvents();
    const uikit::AlertView *told = nullptr;
    for (const uikit::AlertView *alert : main->findChildren<uikit::AlertView *>())
        if (alert->titleLabel()->text() == uikit::localized("recordLocalStartFailed"))
            told = alert;
    ASSERT_TRUE(told);
    EXPECT_EQ(told->messageLabel()->text(), uikit::localized("recordFolderNotWritableTip").arg(file.fileName()));
    EXPECT_TRUE(main->findChildren<uikit::ToastView *>().isEmpty());
    save("local-record-fail");
}

} // namespace
