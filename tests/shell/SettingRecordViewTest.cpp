// The recording page over a real settings manager on a settings file of the test, inside a shown
// main window (the length menu, toasts and the folder chooser need one).

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "UrlCatcher.h"
#include "devices/QVDirectoryTool.h"
#include "devices/StudioSettings.h"
#include "platform/UserDefaults.h"
#include "shell/SettingRecordView.h"
#include "support/MainWindowFixture.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PopoverView.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::test::settleEvents;

namespace {

// Gives each test its own settings file in a temporary folder and a page built on demand. The
// settings manager is not made in SetUp but by the first openPage, so a test can first write
// values into the store and have the page start from them.
class SettingRecordViewTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The tests compare whole English texts such as "  10min" and the refusal toast, so the
        // language is fixed here whatever the machine uses.
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }

    // The page in the main window, built from what the store holds now.
    SettingRecordView *openPage()
    {
        // Made once per test: values put in the store before the first call are there when the
        // manager is built, and a second call would reuse the same manager.
        if (!settings)
            settings = std::make_unique<devices::StudioSettings>(store, QByteArrayLiteral("{}"));
        auto *page = new SettingRecordView(*settings, jobs, main->centralWidget());
        page->show();
        settleEvents();
        return page;
    }

    // The box texts begin with two spaces, which are kept here, so the expected strings must carry
    // them too.
    static QString boxText(const QAbstractButton *button) { return button->text(); }

    // Runs `answer` on the folder chooser as soon as it is up, while `click` waits in it.
    static bool withChooser(QAbstractButton *button, const std::function<void(QFileDialog *)> &answer)
    {
        // Stays false when the click returns without a chooser having been up, which is how a
        // refused click is recognised.
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Any other modal widget, or none, gives a null pointer here and the timer simply
            // looks again 20 ms later.
            if (auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                // Stopped before the answer runs, so an answer that lets events through cannot be
                // started a second time.
                poll.stop();
                seen = true;
                answer(chooser);
            }
        });
        // Has to run before the click: the click blocks in the chooser's own event loop, and only
        // a timer already running there can reach the dialog. The answer must therefore end the
        // chooser, or the click would not return.
        poll.start();
        button->click(); // returns when the chooser has ended
        poll.stop();
        return seen;
    }

    // Declared before the store, whose initialiser asks it for a path. Members are destroyed in
    // reverse, so the manager goes before the store and the folder is removed last.
    QTemporaryDir folder;
    platform::UserDefaults store{folder.filePath(QStringLiteral("settings.ini"))};
    // Null until openPage has run, so a test opens the page before it reads from here.
    std::unique_ptr<devices::StudioSettings> settings;
    RunningJobs jobs;
};

} // namespace

TEST_F(SettingRecordViewTest, FirstStartShowsMoviesFolderAndTenMinutes)
{
    SettingRecordView *page = openPage();
    EXPECT_EQ(boxText(page->localPathSelectBtn()), QStringLiteral("  ") + devices::QVDirectoryTool::moviesDirectory());
    EXPECT_EQ(boxText(page->recordTimeSetBtn()), QStringLiteral("  10min"));
    EXPECT_EQ(page->saveTitleL()->text(), uikit::L10n::globalSetRecordSaveDir.text());
    EXPECT_TRUE(page->recordTimeTitleL()->text().contains(QStringLiteral("(at most 120 minutes)")));

    // Layout: the caption 25 below the title separator, boxes 40 high across the page.
    EXPECT_EQ(page->saveTitleL()->y(), 88);
    EXPECT_EQ(page->localPathSelectBtn()->geometry().height(), 40);
    EXPECT_EQ(page->localPathSelectBtn()->x(), 25);
    // A margin of 25 on both sides: on a page 720 wide the box covers 25 to 695.
    EXPECT_EQ(page->localPathSelectBtn()->width(), 720 - 50);
    // QRect::right() is the last pixel inside the button, so 1 is added before the gap of 40. A
    // button at x 25 and 100 wide has right() 124, and its neighbour would start at 165.
    EXPECT_EQ(page->openPathBtn()->x(), page->changePathBtn()->geometry().right() + 1 + 40);
    EXPECT_GT(page->recordTimeSetBtn()->y(), page->openPathBtn()->geometry().bottom());
}

TEST_F(SettingRecordViewTest, StoredLengthBelowTenShowsTen)
{
    // Written before openPage builds the manager, so 5 is what the page finds at its start; it
    // shows the lower bound of 10 instead.
    store.setValue(QString::fromLatin1(devices::StudioSettings::kRecordFileTime), 5);
    EXPECT_EQ(boxText(openPage()->recordTimeSetBtn()), QStringLiteral("  10min"));
}

TEST_F(SettingRecordViewTest, PickingALengthStoresItAndClosingTheMenuChangesNothing)
{
    SettingRecordView *page = openPage();
    // Takes the last popover found under the central widget, so that a menu opened earlier and
    // still among the children is not mistaken for the new one.
    const auto openMenu = [&] {
        page->recordTimeSetBtn()->click();
        const auto menus = main->centralWidget()->findChildren<uikit::PopoverView *>();
        return menus.isEmpty() ? nullptr : menus.last();
    };
    // A QPointer turns null when the menu is destroyed, which is what the closing check further
    // down relies on.
    QPointer<uikit::PopoverView> menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (auto *item : menu->items())
        titles << item->titleLabel()->text();
    EXPECT_EQ(titles, (QStringList{"10min", "20min", "30min", "60min", "120min"}));
    EXPECT_EQ(menu->itemWidth(), 504);
    // Rows count from 0, so 3 is the fourth title in the list above, 60min.
    menu->chooseItem(3);
    EXPECT_EQ(settings->recordFileTime(), 60);
    // Read from the store as well as from the manager, to show that the choice was written through
    // and not just remembered.
    EXPECT_EQ(store.intValue(QString::fromLatin1(devices::StudioSettings::kRecordFileTime)), 60);
    EXPECT_EQ(boxText(page->recordTimeSetBtn()), QStringLiteral("  60min"));
    settleEvents();

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(2, 2)); // outside the rows
    settleEvents();
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(settings->recordFileTime(), 60);
    EXPECT_EQ(boxText(page->recordTimeSetBtn()), QStringLiteral("  60min"));
}

TEST_F(SettingRecordViewTest, FolderChangeWhileRecordingIsRefused)
{
    SettingRecordView *page = openPage();
    const QString before = settings->recordPath();
    // Set after the page was built, so the test also needs the page to ask for the running state
    // at the click and not at its construction.
    jobs.recording = [] { return true; };
    // The chooser is not expected; should one come up, rejecting it ends the click so that the
    // test fails instead of hanging.
    EXPECT_FALSE(withChooser(page->changePathBtn(), [](QFileDialog *chooser) { chooser->reject(); }))
        << "no chooser while recording";
    settleEvents();
    QStringList toasts;
    for (auto *toast : uikit::ViewUtility::lastWindowLastView()->findChildren<uikit::ToastView *>())
        toasts << toast->message();
    // Comparing the whole list also checks that exactly one toast is shown.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Recording is running.,Please stop it and try again.")});
    EXPECT_EQ(settings->recordPath(), before);
    EXPECT_EQ(boxText(page->localPathSelectBtn()), QStringLiteral("  ") + before);
}

TEST_F(SettingRecordViewTest, ChooserPicksAFolderWithASpaceAndCancelKeepsIt)
{
    SettingRecordView *page = openPage();
    QTemporaryDir target;
    const QString chosen = QDir(target.path()).filePath(QStringLiteral("my recordings"));
    // The folder has to exist, since a chooser in Directory mode accepts existing folders only.
    ASSERT_TRUE(QDir().mkpath(chosen));

    ASSERT_TRUE(withChooser(page->changePathBtn(), [&](QFileDialog *chooser) {
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
        chooser->setDirectory(target.path());
        chooser->selectFile(chosen);
        // QFileDialog declares accept() protected while QDialog has it public. The call through
        // the base is virtual, so the file dialog's own accept still runs with its checks.
        static_cast<QDialog *>(chooser)->accept(); // as its Choose button does
    }));
    EXPECT_EQ(settings->recordPath(), chosen);
    EXPECT_EQ(store.stringValue(QString::fromLatin1(devices::StudioSettings::kRecordPath)), chosen);
    EXPECT_EQ(boxText(page->localPathSelectBtn()), QStringLiteral("  ") + chosen);

    ASSERT_TRUE(withChooser(page->changePathBtn(), [&](QFileDialog *chooser) {
        // Another folder is selected before the cancel, so a page that took the selection
        // regardless of the result would show the wrong path.
        chooser->selectFile(target.path());
        chooser->reject();
    }));
    EXPECT_EQ(settings->recordPath(), chosen);
    EXPECT_EQ(boxText(page->localPathSelectBtn()), QStringLiteral("  ") + chosen);
}

TEST_F(SettingRecordViewTest, BothFolderButtonsOpenTheFolder)
{
    QTemporaryDir target;
    const QString spaced = QDir(target.path()).filePath(QStringLiteral("my recordings"));
    ASSERT_TRUE(QDir().mkpath(spaced));
    store.setValue(QString::fromLatin1(devices::StudioSettings::kRecordPath), spaced);
    SettingRecordView *page = openPage();
    // Must exist before the clicks so that it receives the URLs they open.
    pravelo::test::UrlCatcher catcher;
    page->localPathSelectBtn()->click();
    page->openPathBtn()->click();
    // One URL for each of the two buttons; the loop below then holds both to the same folder.
    ASSERT_EQ(catcher.opened.size(), 2);
    for (const QUrl &url : catcher.opened) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), spaced);
        // The space must be encoded exactly once: toLocalFile() gives it back as a space, while
        // the encoded form ends in %20 with no slash after it.
        EXPECT_TRUE(url.toEncoded().endsWith("/my%20recordings")) << url.toEncoded().toStdString();
    }
}
