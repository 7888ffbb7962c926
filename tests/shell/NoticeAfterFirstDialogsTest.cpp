// The keyring notice waits for the first-run dialogs (the terms, any dialog over the main window)
// and then shows whole, in a dialog that stays until the user closes it.

#include <QTest>

#include <gtest/gtest.h>

#include "platform/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/NoticeAfterFirstDialogs.h"
#include "support/MainWindowFixture.h"
#include "support/TextFit.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/NewUserGuideManger.h"

using namespace pravelo;

namespace {

class NoticeAfterFirstDialogsTest : public test::MainWindowFixture {
protected:
    void TearDown() override
    {
        platform::UserDefaults::standard().remove(QString::fromLatin1(shell::AppDelegate::kTermsKey));
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        MainWindowFixture::TearDown();
    }

    // Lets the notice look several times.
    static void letItLook() { QTest::qWait(3 * shell::NoticeAfterFirstDialogs::kCheckIntervalMs); }

    uikit::NewUserGuideManger guide;
};

TEST_F(NoticeAfterFirstDialogsTest, ShowsWholeOnceTheTermsAndDialogsAreClosed)
{
    const QString terms = QString::fromLatin1(shell::AppDelegate::kTermsKey);
    platform::UserDefaults::standard().remove(terms);
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        platform::UserDefaults::standard().remove(terms);
        // The first start: the terms (a dialog of their own) are still to be accepted.
        auto *termsDialog = new uikit::AlertView();
        termsDialog->show(QString(), QStringLiteral("terms"), nullptr, uikit::AlertViewTitleType::nomal,
                          uikit::AlertViewButtonType::noCancleButton);
        shell::NoticeAfterFirstDialogs notice(guide, [] { return uikit::L10n::keyringNotAnswering.text(); });
        letItLook();
        EXPECT_FALSE(notice.shownNotice()) << "shown before the terms are accepted";

        // Accepted, but their dialog is still open: still waiting.
        platform::UserDefaults::standard().setValue(terms, 1);
        letItLook();
        EXPECT_FALSE(notice.shownNotice()) << "shown over another dialog";

        termsDialog->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] { return notice.shownNotice() && notice.shownNotice()->isVisible(); },
                                    test::kWaitLimitMs));
        // It stays until the user closes it, and its text is whole.
        letItLook();
        ASSERT_TRUE(notice.shownNotice() && notice.shownNotice()->isVisible());
        QWidget *window = notice.shownNotice()->window();
        bool found = false;
        for (const test::CutText &cut : test::cutTexts(window))
            ADD_FAILURE() << cut.widget.toStdString() << " \"" << cut.text.toStdString() << "\" " << cut.why.toStdString();
        for (const QWidget *child : window->findChildren<QWidget *>())
            if (const auto *label = qobject_cast<const QLabel *>(child))
                found = found || label->text() == uikit::L10n::keyringNotAnswering.text();
            else if (const auto *field = qobject_cast<const QLineEdit *>(child))
                found = found || field->text() == uikit::L10n::keyringNotAnswering.text();
        EXPECT_TRUE(found) << "the notice's text is not shown";
        notice.shownNotice()->dismiss();
        test::settleEvents();
    }
}

} // namespace
