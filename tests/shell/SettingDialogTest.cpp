// The settings container, the global settings dialog, the application menu and the about page,
// opened over a shown main window.

#include <QDate>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "UrlCatcher.h"
#include "output/jobs/QVGlobalManger.h"
#include "platform/UserDefaults.h"
#include "shell/AboutUsView.h"
#include "shell/FeedbackAddImageView.h"
#include "shell/FeedbackView.h"
#include "support/TestStudio.h"
#include "shell/AppDelegate.h"
#include "shell/RunningJobs.h"
#include "shell/SettingRecordView.h"
#include "shell/SettingView.h"
#include "shell/SettingViewController.h"
#include "shell/SettingZoomView.h"
#include "shell/SiteLinks.h"
#include "support/FeedServer.h"
#include "support/MainWindowFixture.h"
#include "support/Wait.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::test::settleEvents;
using uikit::AlertView;
using uikit::CustomButton;
using uikit::PopoverView;

namespace {

// Gives each test a shown main window and a small widget for the menus to hang from. The tests
// also change things that outlive them, such as the language, the stored site and open dialogs,
// and TearDown() puts these back even when a test stopped early.
class SettingDialogTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base class comes first, because the anchor is made as a child of its main window.
        MainWindowFixture::SetUp();
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        anchor = new QWidget(main->centralWidget());
        anchor->setGeometry(900, 20, 30, 30);
        anchor->show();
    }

    void TearDown() override
    {
        // The order matters: jobs, stored site and dialogs are cleared while the main window still
        // exists, and the base class takes that down last. Dialogs are looked for among all
        // widgets, so one left open by a failed check is found as well.
        running = RunningJobs();
        platform::UserDefaults::standard().remove(QString::fromLatin1(SiteLinks::kSiteURLKey));
        for (auto *alert : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<AlertView *>(alert))
                dialog->dismiss();
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::TearDown();
    }

    // What the settings pages and the menu are told of the jobs.
    RunningJobs running;

    // The newest menu over the main window.
    PopoverView *newestMenu() const
    {
        // Relies on Qt keeping children in the order they were added, which makes the last menu
        // found the newest. An older menu may still be present while a submenu is open. The result
        // is null when there is no menu.
        const auto menus = main->centralWidget()->findChildren<PopoverView *>();
        return menus.isEmpty() ? nullptr : menus.last();
    }

    // Keeps the order of the items, because the tests and the menu's handlers address an item by
    // its position.
    static QStringList titlesOf(const PopoverView *menu)
    {
        QStringList titles;
        for (auto *item : menu->items())
            titles << item->titleLabel()->text();
        return titles;
    }

    // Dialogs already dismissed are left out, since such a widget can exist for a while before it
    // is deleted. Without that check, a test that counts dialogs could count one that is on its
    // way out.
    static QList<AlertView *> openDialogs()
    {
        QList<AlertView *> dialogs;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *dialog = qobject_cast<AlertView *>(widget); dialog && !dialog->isDismissed())
                dialogs << dialog;
        return dialogs;
    }

    static QColor titleColor(const CustomButton *button)
    {
        return button->titleLable()->palette().color(QPalette::WindowText);
    }

    // Owned by the main window's central widget and deleted with it, so it needs no delete in
    // TearDown().
    QWidget *anchor = nullptr;
};

// The pages are made without a parent and the list does not own them. A count below the number of
// titles gives a view whose last items have no page.
QList<BaseSettingView *> plainPages(int count)
{
    QList<BaseSettingView *> pages;
    for (int i = 0; i < count; ++i)
        pages << new BaseSettingView();
    return pages;
}

} // namespace

TEST_F(SettingDialogTest, OpensAtTheLatencyPageAndSwitchesPages)
{
    shell::Studio &studio = pravelo::test::testStudio();
    AlertView *alert = SettingViewController::showGlobalSettings(studio.settings(), running, studio.devices().existingCameras(),
                                                                 SettingViewController::latency);
    settleEvents();
    auto *content = qobject_cast<SettingView *>(alert->contentView());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(alert->titleLabel()->text(), uikit::L10n::baseSet.text());
    EXPECT_EQ(alert->titleType, uikit::AlertViewTitleType::closeButtonTitle);
    EXPECT_EQ(alert->buttonType, uikit::AlertViewButtonType::noButton);
    EXPECT_EQ(content->size(), QSize(720, 564));
    EXPECT_EQ(content->menuView()->geometry(), QRect(0, 0, 168, 564));
    EXPECT_EQ(content->menuView()->rowHeight(0), 70);
    ASSERT_EQ(content->menuView()->rowCount(), 5);
    // Pages and menu items share their index: 1 is crop and zoom, 3 is latency, 4 is recording.
    // Moving an item means moving its page as well.
    EXPECT_TRUE(qobject_cast<SettingZoomView *>(content->contentViews().at(1)));
    EXPECT_TRUE(qobject_cast<SettingRecordView *>(content->contentViews().at(4)));

    BaseSettingView *latency = content->contentView();
    ASSERT_EQ(latency, content->contentViews().at(3));
    EXPECT_EQ(latency->titleLable()->text(), QStringLiteral("Latency"));
    // The page gets what the menu column leaves of the dialog's width: 720 - 168 = 552, starting
    // at x = 168.
    EXPECT_EQ(latency->geometry(), QRect(168, 0, 552, 564));
    EXPECT_EQ(content->seleletedBtn(), content->itemButton(3));
    // The selected flag and the title colour are checked for all five items, so an item that stays
    // highlighted next to the chosen one would be noticed.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(content->itemButton(i)->isSelected, i == 3) << i;
        EXPECT_EQ(titleColor(content->itemButton(i)), i == 3 ? QColor(0x2D, 0x9B, 0xFF) : QColor(Qt::white)) << i;
    }

    QTest::mouseClick(content->itemButton(1), Qt::LeftButton);
    settleEvents();
    EXPECT_FALSE(content->itemButton(3)->isSelected);
    EXPECT_TRUE(content->itemButton(1)->isSelected);
    // The page that was left is hidden and not deleted, which is why the pointer taken earlier may
    // still be used here.
    EXPECT_FALSE(latency->isVisible());
    ASSERT_EQ(content->contentView(), content->contentViews().at(1));
    EXPECT_TRUE(content->contentView()->isVisible());
    EXPECT_EQ(content->contentView()->titleLable()->text(), QStringLiteral("Crop and zoom"));

    QTest::qWait(30); // past the button's bounce filter
    QTest::mouseClick(content->itemButton(1), Qt::LeftButton);
    settleEvents();
    EXPECT_TRUE(content->itemButton(1)->isSelected) << "choosing the chosen item keeps it";
    EXPECT_TRUE(content->contentViews().at(1)->isVisible());

    // A QPointer turns null when its object is deleted, so it can be tested after the dialog is
    // gone, where a plain pointer could not be.
    QPointer<BaseSettingView> page = content->contentViews().at(4);
    alert->dismiss();
    settleEvents();
    EXPECT_TRUE(page.isNull()) << "closing the dialog discards its pages";
}

TEST_F(SettingDialogTest, EnableListCountsOnlyWithOneEntryPerTitle)
{
    const QStringList titles = {"A", "B", "C"};
    const QStringList images = {"setting_crop", "setting_crop", "setting_crop"};
    // Three titles but two flags: the list does not match, so it is ignored as a whole and item 1
    // stays enabled although its flag says false.
    SettingView uneven(titles, images, images, {true, false}, plainPages(3), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(uneven.itemButton(i)->isEnabled()) << i;

    // Now there is one flag per title, so item 1 is really disabled and drawn at an opacity of
    // 0.6. The click on it below changes nothing: the choice and the page stay at item 0.
    SettingView even(titles, images, images, {true, false, true}, plainPages(3), 0);
    even.show();
    settleEvents();
    EXPECT_FALSE(even.itemButton(1)->isEnabled());
    EXPECT_DOUBLE_EQ(even.itemButton(1)->shownOpacity(), 0.6);
    QTest::mouseClick(even.itemButton(1), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(even.seleletedBtn(), even.itemButton(0));
    EXPECT_EQ(even.contentView(), even.contentViews().at(0));

    // An item without a page is chosen but shows none.
    SettingView short_(titles, images, images, {}, plainPages(2), 2);
    // The two pages serve items 0 and 1, and the view starts at item 2. contentView() is then
    // null, so code that uses it has to allow for that.
    EXPECT_EQ(short_.seleletedBtn(), short_.itemButton(2));
    EXPECT_EQ(short_.contentView(), nullptr);
}

TEST_F(SettingDialogTest, EveryPictureTheDialogAndMenusNameLoads)
{
    // Pictures are named by plain strings, so a wrong name shows up as a null image at run time
    // and not when building. The spelling has to be kept as it is: setting_video_Record has a
    // capital R, while its _sel partner has not.
    QStringList names = {"setting_video_switch", "setting_video_switch_sel", "setting_crop", "setting_crop_sel",
                         "setting_video_quality", "setting_video_quality_sel", "setting_video_lanten",
                         "setting_video_lanten_sel", "setting_video_Record", "setting_video_record_sel",
                         "setting_record_path", "setting_btn_down", "more_appIcon", "setting_single_chose",
                         "setting_single_chose_sel", "more_feedback_chose", "more_feedback_add", "more_feedback_del",
                         "setting_camera_icon"};
    // The menu's names come from the menu itself, so an item added there is covered here without a
    // change to this list.
    names << SettingViewController::moreMenuImages();
    for (const QString &name : names)
        EXPECT_FALSE(uikit::appImage(name).isNull()) << name.toStdString();
}

TEST_F(SettingDialogTest, MenuListsItsItemsAndLanguageSwitchesAtOnce)
{
    PopoverView *menu = SettingViewController::showMoreMenu(anchor);
    ASSERT_NE(menu, nullptr);
    // The order is part of the contract, because chooseItem() and moreMenuAction() are given
    // positions in this list.
    EXPECT_EQ(titlesOf(menu), (QStringList{"Feedback", "Check for updates", "About", "Language", "Help", "Virtual camera"}));
    EXPECT_GE(menu->itemWidth(), 135);
    for (auto *item : menu->items()) // no title is cut
        EXPECT_LE(item->titleLabel()->sizeHint().width(), item->titleLabel()->width()) << item->titleLabel()->text().toStdString();
    EXPECT_TRUE(menu->showArrow());
    EXPECT_TRUE(menu->itemsUnableIndex.isEmpty());

    // A view on screen that shows a text and listens for language changes.
    struct Caption : QLabel {
        using QLabel::QLabel;
        void changeEvent(QEvent *event) override
        {
            // A label keeps the text it was given, so it must be fetched again when the language
            // changes. The event then goes on to QLabel, which may have work of its own to do for
            // it.
            if (event->type() == QEvent::LanguageChange)
                setText(uikit::L10n::baseSet.text());
            QLabel::changeEvent(event);
        }
    };
    auto *caption = new Caption(uikit::L10n::baseSet.text(), main->centralWidget());
    caption->show();

    // Choosing the language item opens a second menu over the same window. The checks that follow
    // make sure the newest menu is that one and not the menu just used.
    menu->chooseItem(SettingViewController::language);
    PopoverView *languages = newestMenu();
    ASSERT_NE(languages, nullptr);
    ASSERT_NE(languages, menu);
    EXPECT_EQ(titlesOf(languages), (QStringList{"English", QString::fromUtf8("日本語"), QString::fromUtf8("简体中文")}));
    EXPECT_FALSE(languages->showArrow());
    languages->chooseItem(1);
    EXPECT_EQ(uikit::Localization::shared().currentLanguage(), QStringLiteral("ja"));
    // The current language has changed already, but the event that tells the widgets may still be
    // queued, so events are settled before the caption is read.
    settleEvents();
    EXPECT_EQ(caption->text(), QString::fromUtf8("設定"));
    PopoverView *japanese = SettingViewController::showMoreMenu(anchor);
    EXPECT_EQ(titlesOf(japanese).at(2), QString::fromUtf8("このアプリについて"));
    // Measured again in Japanese, because the titles have other lengths and the menu's width has
    // to fit them too.
    for (auto *item : japanese->items())
        EXPECT_LE(item->titleLabel()->sizeHint().width(), item->titleLabel()->width()) << item->titleLabel()->text().toStdString();

    SettingViewController::changeLanguage(2);
    EXPECT_EQ(uikit::Localization::shared().currentLanguage(), QStringLiteral("zh-Hans"));
    // The menu's choice is the user's: kept for the next start.
    EXPECT_EQ(uikit::Localization::storedLanguage(platform::UserDefaults::standard()), QStringLiteral("zh-Hans"));
    // There are three languages, so 7 is out of range. Such an index is ignored: neither the
    // current language nor the stored one changes.
    SettingViewController::changeLanguage(7);
    EXPECT_EQ(uikit::Localization::shared().currentLanguage(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(uikit::Localization::storedLanguage(platform::UserDefaults::standard()), QStringLiteral("zh-Hans"));
}

TEST_F(SettingDialogTest, UpdateCheckIsRefusedWhileRecordingOrLiveAndSentWhenIdle)
{
    test::FeedServer server;
    server.body = test::feedOf({"0.0.1"});
    AppDelegate delegate(pravelo::test::testStudio());
    UpdateChecker &updates = pravelo::test::testStudio().updates();
    // Points the checker at the test's own server before any check starts, so the requests can be
    // counted.
    updates.setFeedURL(server.url());
    // This is a copy, so replacing its jobs below does not change what the shared studio gives to
    // other tests.
    AppMenuServices menu = pravelo::test::testStudio().appMenu();
    struct Case {
        const char *name;
        bool recording;
        bool living;
    };
    for (const Case &c : {Case{"recording", true, false}, Case{"live", false, true}, Case{"both", true, true}}) {
        // The case is captured by value because these functions stay in menu after the loop has
        // ended, when the list of cases no longer exists.
        menu.jobs.recording = [c] { return c.recording; };
        menu.jobs.living = [c] { return c.living; };
        SettingViewController::moreMenuAction(SettingViewController::checkUpdate, anchor, menu);
        EXPECT_FALSE(updates.isChecking()) << c.name;
        const QList<AlertView *> dialogs = openDialogs();
        ASSERT_EQ(dialogs.size(), 1) << c.name;
        EXPECT_EQ(dialogs.first()->messageLabel()->text(), uikit::L10n::upgradeNotNow.text()) << c.name;
        EXPECT_EQ(dialogs.first()->titleLabel()->text(), uikit::L10n::baseTip.text()) << c.name;
        // Has to be closed before the next round, which expects exactly one open dialog and would
        // otherwise find two.
        dialogs.first()->dismiss();
        settleEvents();
    }
    // The refusal comes before anything is sent: three attempts, no request.
    EXPECT_EQ(server.requests, 0);

    // Jobs without functions count as idle, so the same menu action now goes through.
    menu.jobs = RunningJobs();
    bool answered = false;
    // The flag is taken from the result, so it turns true only for a check the user asked for; an
    // automatic one finishing in the meantime would not end the wait.
    QMetaObject::Connection heard = QObject::connect(&updates, &UpdateChecker::checkFinished,
                     [&answered](const UpdateCheckResult &result) { answered = result.userInitiated; });
    SettingViewController::moreMenuAction(SettingViewController::checkUpdate, anchor, menu);
    EXPECT_TRUE(openDialogs().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, static_cast<int>(test::kWaitLimit.count())));
    EXPECT_EQ(server.requests, 1);
    // The handler writes to a local variable while the checker belongs to the shared studio and
    // lives on. If it stayed connected, a later check would write to a variable that is gone.
    QObject::disconnect(heard);
}

TEST_F(SettingDialogTest, HelpAndAboutLinksOpenTheSitePages)
{
    // Records the addresses the code opens, in order, and has to exist before the first action
    // that opens one.
    test::UrlCatcher catcher;
    SettingViewController::moreMenuAction(SettingViewController::help, anchor);
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.at(0), QUrl(QStringLiteral("https://www.tovan.example/pages/pravelo-help-en")));

    // The site is a setting; only a plain https address is taken.
    struct Case {
        const char *stored;
        const char *site;
    };
    // A trailing slash is dropped and a port is kept. Another scheme, a path with a query, or text
    // that is no address makes siteURL() fall back to the built-in site instead of using part of
    // what was stored.
    const Case cases[] = {
        {"https://studio.example.org/", "https://studio.example.org"},
        {"https://studio.example.org:8443", "https://studio.example.org:8443"},
        {"http://studio.example.org", "https://www.tovan.example"},
        {"file:///etc", "https://www.tovan.example"},
        {"https://studio.example.org/x?y=1", "https://www.tovan.example"},
        {"not an address", "https://www.tovan.example"},
    };
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    for (const Case &c : cases) {
        defaults.setValue(QString::fromLatin1(SiteLinks::kSiteURLKey), QString::fromLatin1(c.stored));
        EXPECT_EQ(SiteLinks::siteURL().toString(), QString::fromLatin1(c.site)) << c.stored;
    }
    // The loop ended with a value that is refused, so an accepted one is stored here; the links
    // below must then carry this site and not the built-in one.
    defaults.setValue(QString::fromLatin1(SiteLinks::kSiteURLKey), QStringLiteral("https://studio.example.org"));

    // The texts turn Japanese, but the terms and privacy links are still expected to lead to the
    // pages ending in -en.
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("ja"));
    AboutUsView about(2031, nullptr);
    catcher.opened.clear();
    QLabel *links = about.licenseLable();
    const QString line = links->text();
    EXPECT_LT(line.indexOf(uikit::L10n::appServiceAgreement.text()), line.indexOf(uikit::L10n::appPrivacyPolicy.text()));
    // Two separators mean three links in the line: terms, privacy and licence.
    EXPECT_EQ(line.count(QStringLiteral("&nbsp;&nbsp;|&nbsp;&nbsp;")), 2);
    // QLabel sends this signal with the link's href when a link is clicked, so emitting it stands
    // for the click.
    emit links->linkActivated(QStringLiteral("https://studio.example.org/pages/pravelo-terms-en"));
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"https://studio.example.org/pages/pravelo-terms-en\"")));
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"https://studio.example.org/pages/pravelo-privacy-en\"")));
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"2\"")));

    // This href is a number and not an address: the handler recognises it and opens the licence
    // from a local file instead of a web page.
    emit links->linkActivated(QStringLiteral("2"));
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened.at(0).toString(), QStringLiteral("https://studio.example.org/pages/pravelo-terms-en"));
    const QUrl licence = catcher.opened.at(1);
    ASSERT_TRUE(licence.isLocalFile()) << licence.toString().toStdString();
    // The opened file must hold the same bytes as the licence delivered with the program, so an
    // empty or cut copy fails here.
    QFile copy(licence.toLocalFile());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    QFile delivered(QString::fromLatin1(AboutUsView::kLicenceResource));
    ASSERT_TRUE(delivered.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), delivered.readAll());
}

TEST_F(SettingDialogTest, AboutShowsVersionAndTheYearItIsGiven)
{
    // The version is a property of the whole application and is read when the page is built, so it
    // is set first. The page adds the "v" in front.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    // Two different years show that the number is taken from the argument; a fixed year or today's
    // date would fail in at least one round.
    for (const int year : {2031, 2024}) {
        AboutUsView about(year, nullptr);
        EXPECT_EQ(about.size(), QSize(342, 352));
        EXPECT_EQ(about.titleLable()->text(), QStringLiteral("PRAVELO"));
        EXPECT_EQ(about.versionLable()->text(), QStringLiteral("v1.4.2"));
        EXPECT_EQ(about.companyLabel()->text(), uikit::L10n::appAllRightsReserved.text());
        EXPECT_TRUE(about.copyrightLabel()->text().contains(QString::number(year))) << year;
        // Centred across the page: (342 - 64) / 2 = 139.
        EXPECT_EQ(about.iconView()->geometry(), QRect(139, 57, 64, 64));
    }
    // The notice shows a range from 2024 to the given year. Without a year, as in the next line,
    // the page takes the current date.
    EXPECT_TRUE(AboutUsView(2031, nullptr).copyrightLabel()->text().contains(QStringLiteral("2024-2031")));
    EXPECT_TRUE(AboutUsView(nullptr).copyrightLabel()->text().contains(QString::number(QDate::currentDate().year())));

    SettingViewController::moreMenuAction(SettingViewController::aboutUs, anchor);
    const QList<AlertView *> dialogs = openDialogs();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(qobject_cast<AboutUsView *>(dialogs.first()->contentView()));
    EXPECT_EQ(dialogs.first()->titleLabel()->text(), QStringLiteral("About"));
}

TEST_F(SettingDialogTest, FeedbackDialogStaysOpenUntilTheSubmissionCallsBack)
{
    std::function<void()> done;
    int submissions = 0;
    auto *form = new QWidget();
    form->resize(400, 300);
    // The dialog passes the submission a function to call when it has finished. The test stores it
    // instead of calling it, which holds the submission in its running state for as long as the
    // checks need.
    QPointer<AlertView> alert = SettingViewController::showFeedbackDialog(form, [&](std::function<void()> finished) {
        ++submissions;
        done = std::move(finished);
    });
    settleEvents();
    EXPECT_EQ(alert->confirmBtn()->title(), uikit::L10n::feedbackSubmit.text());
    EXPECT_TRUE(alert->cancleBtn()->isHidden());
    alert->confirmBtn()->click();
    settleEvents();
    EXPECT_EQ(submissions, 1);
    ASSERT_FALSE(alert.isNull());
    EXPECT_FALSE(alert->isDismissed()) << "open while the submission runs";
    done();
    settleEvents();
    // Either outcome is right: settling events may already have deleted the dismissed dialog, so
    // the pointer has to be tested before the dialog is asked anything.
    EXPECT_TRUE(alert.isNull() || alert->isDismissed());

    // A submission that ends after the user closed the dialog finds nothing to close.
    alert = SettingViewController::showFeedbackDialog(new QWidget(), [&](std::function<void()> finished) {
        done = std::move(finished);
    });
    settleEvents();
    alert->confirmBtn()->click();
    alert->dismiss();
    settleEvents();
    // Called after the dialog was dismissed and events have run, so the callback must cope with a
    // dialog that may no longer exist. There is nothing to compare; getting past this call is the
    // check.
    done();
    settleEvents();
}

// Pictures of the dialog's pages, the about dialog and both menus in each language, for a person
// to look at; only when PRAVELO_SCREENSHOT_DIR names a folder.
TEST_F(SettingDialogTest, ScreenshotsInEachLanguage)
{
    const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set PRAVELO_SCREENSHOT_DIR to take pictures";
    // Uses EXPECT, so a picture that cannot be saved is reported by name and the remaining ones
    // are still taken.
    const auto save = [&out](QWidget *view, const QString &name) {
        QTest::qWait(100); // let the window system show the newest frame
        EXPECT_TRUE(view->grab().save(out + QStringLiteral("/%1.png").arg(name))) << name.toStdString();
    };
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(language);
        uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        for (const int page : {SettingViewController::director, SettingViewController::crop,
                               SettingViewController::quality, SettingViewController::latency,
                               SettingViewController::record}) {
            shell::Studio &studio = pravelo::test::testStudio();
            AlertView *alert = SettingViewController::showGlobalSettings(studio.settings(), running,
                                                                         studio.devices().existingCameras(), page);
            settleEvents();
            // The name is made of the page index and the language, for example settings-3-ja.png
            // for the latency page in Japanese.
            save(alert->backWindow(), QStringLiteral("settings-%1").arg(page) + suffix);
            // Closed and settled before the next step, because the dialogs opened further down are
            // found as the first one still open.
            alert->dismiss();
            settleEvents();
        }
        SettingViewController::moreMenuAction(SettingViewController::aboutUs, anchor);
        settleEvents();
        // value(0) gives a null pointer for an empty list, which the next line reports as a
        // failure; first() on an empty list is not allowed.
        AlertView *about = openDialogs().value(0);
        ASSERT_NE(about, nullptr);
        save(about->backWindow(), QStringLiteral("about") + suffix);
        about->dismiss();
        settleEvents();

        SettingViewController::moreMenuAction(SettingViewController::feedback, anchor, pravelo::test::testStudio().appMenu());
        settleEvents();
        AlertView *feedback = openDialogs().value(0);
        ASSERT_NE(feedback, nullptr);
        if (auto *form = qobject_cast<FeedbackView *>(feedback->contentView())) {
            form->contentInputTF()->setPlainText(QStringLiteral("The preview stops after a few minutes."));
            form->imageAddView()->addImageFile(QStringLiteral(PRAVELO_TEST_ASTRONAUT));
            form->imageAddView()->addImageFile(QStringLiteral(PRAVELO_TEST_MESSI));
            form->chooseChannel(4);
            settleEvents();
        }
        save(feedback->backWindow(), QStringLiteral("feedback") + suffix);
        feedback->dismiss();
        settleEvents();

        PopoverView *menu = SettingViewController::showMoreMenu(anchor);
        settleEvents();
        // The menus are children of the main window and not windows of their own, so the picture
        // is taken of the main window.
        save(main.get(), QStringLiteral("more-menu") + suffix);
        menu->chooseItem(SettingViewController::language);
        settleEvents();
        save(main.get(), QStringLiteral("language-menu") + suffix);
        // Chooses the language that is already set, 0 for English, 1 for Japanese and 2 for
        // Chinese, so that using the menu does not switch the language behind the loop's back.
        newestMenu()->chooseItem(std::string(language) == "ja" ? 1 : std::string(language) == "en" ? 0 : 2);
        settleEvents();
    }
}
