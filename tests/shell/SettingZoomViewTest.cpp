// The crop and zoom page over a real settings manager on a settings file of the test.

#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "devices/StudioSettings.h"
#include "platform/UserDefaults.h"
#include "shell/SettingSliderCell.h"
#include "shell/SettingZoomView.h"
#include "shell/SettingLanternCell.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"

using namespace pravelo;
using namespace pravelo::shell;

namespace {

// Needs no main window: the page is built directly on the settings. Unlike the recording tests,
// the manager is created together with the fixture, over a store that is still empty, so every
// test starts from the defaults.
class SettingZoomViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The C locale writes a point as the decimal mark, so texts formatted with the default
        // locale read "2.0x" and not "2,0x".
        QLocale::setDefault(QLocale::c());
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }

    // The order of these three matters: the store takes its path from the folder and the manager
    // works on the store, so each is built after, and destroyed before, what it depends on.
    QTemporaryDir folder;
    platform::UserDefaults store{folder.filePath(QStringLiteral("settings.ini"))};
    devices::StudioSettings settings{store, QByteArrayLiteral("{}")};
};

} // namespace

TEST_F(SettingZoomViewTest, FreshStoreShowsDefaultsAndLimitsHold)
{
    SettingZoomView page(settings);
    EXPECT_EQ(page.row(0)->valueLabel()->text(), QStringLiteral("2.0x"));
    EXPECT_EQ(page.row(1)->valueLabel()->text(), QStringLiteral("1.0s"));
    EXPECT_EQ(page.row(2)->valueLabel()->text(), QStringLiteral("1.0s"));
    EXPECT_EQ(page.row(0)->minLabel()->text(), QStringLiteral("1.0x"));
    EXPECT_EQ(page.row(1)->minLabel()->text(), QStringLiteral("0.5s"));
    EXPECT_EQ(page.row(2)->maxLabel()->text(), QStringLiteral("3.0s"));
    EXPECT_FALSE(page.row(0)->canInputValue());

    page.show();
    QSlider *zoom = page.row(0)->slider();
    QSlider *glide = page.row(2)->slider();
    zoom->setFocus();
    // End and Home move a slider to its maximum and minimum, so the stored values 3.0 and 1.0 are
    // the limits of the row.
    QTest::keyClick(zoom, Qt::Key_End);
    EXPECT_DOUBLE_EQ(settings.zoomSize(), 3.0);
    QTest::keyClick(zoom, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(settings.zoomSize(), 1.0);
    glide->setFocus();
    QTest::keyClick(glide, Qt::Key_Home);
    // Compared as float, so a difference beyond float precision between slider and store does not
    // matter.
    EXPECT_FLOAT_EQ(static_cast<float>(settings.zoomMoveTime()), 0.5f);
    EXPECT_DOUBLE_EQ(settings.zoomTime(), 1.0) << "only the moved row is stored";
}

TEST_F(SettingZoomViewTest, DragStoresOneValueOnRelease)
{
    SettingZoomView page(settings);
    page.show();
    // The knob's position is worked out from the slider's geometry, which is settled only once the
    // window is up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QSlider *slider = page.row(1)->slider();
    // QSlider's own initStyleOption() is protected, so the option is filled by hand with what the
    // style needs to place the handle: range, position and orientation.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    // Three pixels left of the knob's centre; every event below adds the 3 back. The press is thus
    // at the centre and the moves go to 60, 120 and so on up to 300 pixels right of it.
    const QPoint knob = slider->style()
                            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
                            .center() - QPoint(3, 0);
    int stores = 0;
    double last = settings.zoomTime();
    QTest::mousePress(slider, Qt::LeftButton, {}, knob + QPoint(3, 0));
    for (int step = 1; step <= 5; ++step) {
        QTest::mouseMove(slider, knob + QPoint(3 + step * 60, 0));
        // Looked at after every move, so even a value stored and later changed back during the
        // drag would be counted.
        if (settings.zoomTime() != last)
            ++stores, last = settings.zoomTime();
    }
    EXPECT_EQ(stores, 0) << "nothing is stored while the knob is held";
    // Released where the last move ended, so the release itself adds no further movement.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, knob + QPoint(3 + 5 * 60, 0));
    EXPECT_GT(settings.zoomTime(), 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(settings.zoomTime()), static_cast<float>(page.row(1)->sliderValue()));
}

// Pictures of the page and of rows in each language, for a person to look at; only when
// PRAVELO_SCREENSHOT_DIR names a folder.
TEST_F(SettingZoomViewTest, ScreenshotsInEachLanguage)
{
    const QString out = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "set PRAVELO_SCREENSHOT_DIR to take pictures";
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        // Switched before the page and the rows are built, so that they are created with the texts
        // of this language.
        uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(language));
        SettingZoomView page(settings);
        page.titleLable()->setText(uikit::L10n::globalSetCrop.text());
        // Declared before its two rows. They are children living on the stack, so they must be
        // destroyed first and detach themselves; otherwise the list would try to delete them.
        QWidget list;
        list.resize(720, 140);
        SettingLanternCell plain(uikit::L10n::globalSetLatencyStandard.text(), QString(), &list);
        SettingLanternCell chosen(QStringLiteral("1"), uikit::L10n::globalSetLatencyHigh.text(),
                                  uikit::L10n::globalSetLatencyHighTip.text(), &list);
        chosen.rightBtn()->setTitle(QStringLiteral(">"));
        chosen.toggleSelected();
        plain.setGeometry(0, 0, 720, 70);
        chosen.setGeometry(0, 70, 720, 70);
        page.show();
        list.show();
        QTest::qWait(50); // the buttons show their looks on the next loop turn
        const auto save = [&](QWidget &view, const QString &name) {
            QPixmap picture(view.size());
            // A new pixmap has undefined content, and rendering with DrawChildren alone leaves out
            // the view's background, so the dark colour is painted first.
            picture.fill(QColor(0x0D, 0x25, 0x34));
            view.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            // Gives names such as zoom-page-ja.png and rows-en.png.
            EXPECT_TRUE(picture.save(out + QStringLiteral("/%1-%2.png").arg(name, QString::fromLatin1(language))));
        };
        save(page, QStringLiteral("zoom-page"));
        save(list, QStringLiteral("rows"));
    }
    // The localization object is shared by the whole process, so later tests would otherwise run
    // in the last language of the loop.
    uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
}
