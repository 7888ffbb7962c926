// The dialogs and choosers as a user sees them: every title bar with every button row, menus near
// each edge of the window with and without their arrow, and the colour picker inside a dialog.
// With PRAVELO_SCREENSHOT_DIR set the pictures are saved there for review (under X the whole
// screen is taken, so child windows show over the dimmed main window).

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "support/MainWindowFixture.h"

#include <memory>

#include "uikit/AlertView.h"
#include "uikit/ColorPickerView.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::uikit;
using pravelo::test::settleEvents;

namespace {

class DialogsGalleryTest : public pravelo::test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The language is kept in a shared object that outlives a single test, so it is set here
        // and not inherited from whatever ran before.
        Localization::shared().setCurrentLanguage(QStringLiteral("en"));
        // The size must be in place before the base SetUp() runs, and main is used only after it.
        windowSize = QSize(900, 640);
        MainWindowFixture::SetUp();
        QWidget *content = main->centralWidget();
        content->setAutoFillBackground(true);
        QPalette palette = content->palette();
        palette.setColor(QPalette::Window, colorFromHexString(MacroColor::homeBackground));
        content->setPalette(palette);
        // look() may take the whole screen, so the window is moved to the screen's corner to lie
        // fully inside the picture.
        main->move(0, 0);
    }

    // Saves what the user sees now under `name`; the picture, for checks.
    QImage look(const QString &name)
    {
        // Pending events run first, so that layout and delayed refreshes are done before the wait
        // for the window system begins. The picture is returned whether or not it is also saved.
        settleEvents();
        QTest::qWait(50); // let the window system draw the child windows
        QImage picture;
        if (QGuiApplication::platformName() == QStringLiteral("xcb"))
            picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        else
            picture = main->grab().toImage();
        const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(name));
        return picture;
    }

    // The label carries its own size as text, so a saved picture shows which content size was
    // asked for, such as "Content 360 x 180". It is made without a parent, and the caller passes
    // it on to the dialog.
    static QWidget *panel(int width, int height)
    {
        auto *view = new QLabel(QStringLiteral("Content %1 x %2").arg(width).arg(height));
        view->setAlignment(Qt::AlignCenter);
        QPalette palette = view->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        view->setPalette(palette);
        view->resize(width, height);
        return view;
    }
};

// Opens nine dialogs one after another, three title bars by three button rows. The plain title is
// shown with a message, the other two with a content view.
TEST_F(DialogsGalleryTest, EveryTitleBarWithEveryButtonRow)
{
    const std::pair<AlertViewTitleType, const char *> titles[] = {
        {AlertViewTitleType::nomal, "nomal"},
        {AlertViewTitleType::backButtonTitle, "back"},
        {AlertViewTitleType::closeButtonTitle, "close"},
    };
    const std::pair<AlertViewButtonType, const char *> rows[] = {
        {AlertViewButtonType::nomal, "buttons"},
        {AlertViewButtonType::noButton, "nobutton"},
        {AlertViewButtonType::noCancleButton, "confirm"},
    };
    for (const auto &[title, titleName] : titles) {
        for (const auto &[row, rowName] : rows) {
            // A QPointer turns null when its object is deleted. That is how the check after
            // dismiss() proves that the dialog is destroyed and not merely hidden.
            QPointer<AlertView> alert = new AlertView();
            if (title == AlertViewTitleType::nomal)
                alert->show(QStringLiteral("Delete the recording?"),
                            QStringLiteral("The file is removed from the camera's card and cannot be restored."),
                            nullptr, title, row);
            else
                alert->show(QStringLiteral("Live settings"), QString(), panel(360, 180), title, row);
            const QImage picture = look(QStringLiteral("alert-%1-%2.png").arg(titleName, rowName));
            EXPECT_FALSE(picture.isNull());
            EXPECT_TRUE(alert->isVisible()) << titleName << " " << rowName;
            alert->dismiss();
            settleEvents();
            EXPECT_TRUE(alert.isNull());
        }
    }
    // With the ninth dialog gone the main window must be the last window again, so none of them
    // may leave an entry behind.
    EXPECT_EQ(ViewUtility::lastWindow(), main.get());
}

TEST_F(DialogsGalleryTest, MenusNearEachEdge)
{
    // In a window of 900 x 640 each anchor is 20 away from its two nearest edges, for example 790
    // + 90 = 880 and 590 + 30 = 620. The order matters: the checks below take the first as a top
    // anchor and the last as a bottom one.
    const QRect anchors[] = {QRect(20, 20, 90, 30), QRect(790, 20, 90, 30), QRect(20, 590, 90, 30),
                             QRect(790, 590, 90, 30)};
    for (bool arrow : {false, true}) {
        QList<QPointer<PopoverView>> open;
        for (const QRect &frame : anchors) {
            auto *anchor = new QPushButton(QStringLiteral("Menu"), main->centralWidget());
            anchor->setGeometry(frame);
            anchor->show();
            QPointer<PopoverView> popover = new PopoverView();
            // Three titles but only two icon names, so the list also covers a row that has no icon
            // given.
            popover->show(anchor, {QStringLiteral("Edit"), QStringLiteral("Rename"), QStringLiteral("Remove")},
                          {QStringLiteral("setting_pwd_icon"), QStringLiteral("setting_pwd_show")}, arrow, 135,
                          [](int) {});
            // Index 2 is "Remove". The field is set after the menu is already shown, so
            // reloadData() is needed for the rows to take it up.
            popover->itemsUnableIndex = {2};
            popover->reloadData();
            open.append(popover);
        }
        look(arrow ? QStringLiteral("popover-arrow.png") : QStringLiteral("popover-plain.png"));
        // Below a bottom anchor only 20 are left before the edge, so that menu has to open
        // upwards, while a top one has the room to open downwards.
        EXPECT_FALSE(open.front()->showInUp());
        EXPECT_TRUE(open.back()->showInUp());
        for (const auto &popover : open)
            EXPECT_TRUE(main->centralWidget()->rect().contains(popover->contentView()->geometry()));
        // The menus of this pass are removed before the next one opens its own, so the two
        // pictures do not mix. If a menu is already gone its QPointer is null, and deleting null
        // does nothing.
        for (const auto &popover : open)
            delete popover.data();
    }
}

TEST_F(DialogsGalleryTest, ColourPickerInADialog)
{
    auto *picker = new ColorPickerView();
    // Colour and alpha are plain fields, so the three update calls that follow are needed to carry
    // them into the picker's inputs.
    picker->choseColor = QColor(0xED, 0x21, 0x3E);
    picker->alpha = 0.8;
    picker->updateRGBFields();
    picker->updateHSBPicker();
    picker->updateAlphaField();
    QPointer<AlertView> alert = new AlertView();
    alert->show(QStringLiteral("Font colour"), QString(), picker, AlertViewTitleType::closeButtonTitle,
                AlertViewButtonType::noButton);
    // The swatch is chosen only after the dialog is open, so the picture shows the picker after a
    // change of colour and not just with its starting values.
    picker->selectSwatch(6); // #3ACAE0
    look(QStringLiteral("colour-picker.png"));
    EXPECT_EQ(alert->backWindow()->size(), QSize(300, 540));
    alert->dismiss();
}

} // namespace
