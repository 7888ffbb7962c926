// The status page of a connected camera: its three rows from the camera's model, and the page
// built again (three rows, not six) when the camera reports a new used space. With
// PRAVELO_SCREENSHOT_DIR set the page is saved there for review.

#include "CameraBench.h"

#include "camerasettings/CameraSettingStatusView.h"

#include "support/WidgetPicture.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"

#include <QDir>

namespace camtest {
namespace {

using pravelo::camerasettings::CameraSettingStatusView;

// Builds the exact rich text the page must give for its storage row. The colours and the " / " are
// part of the compared string, so a change to the page's markup has to be made here too.
QString storage(const char *used, const char *total)
{
    return QStringLiteral("<span style=\"color:#FFFFFF\">%1</span><span style=\"color:#949597\"> / %2</span>")
        .arg(QLatin1String(used), QLatin1String(total));
}

// Does nothing unless the variable names a directory, which is created if needed. A picture that
// can't be written fails the test without stopping it.
void saveForReview(QWidget &page, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents(); // the buttons show their titles on the next turn
    const QColor ground = pravelo::uikit::colorFromHexString(pravelo::uikit::MacroColor::darkBackground);
    EXPECT_TRUE(pravelo::test::drawnOver(page, ground).save(dir + "/" + name + ".png"));
}

TEST_F(CameraBench, StatusPageShowsNetworkBatteryAndCardAndFollowsTheUsedSpace)
{
    pravelo::uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "St");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    // A reference into the connected camera's own model: the cases below write through it, and
    // each page built from the entity reads those values.
    QVDeviceBaseInfo &info = entity->baseInfo();

    struct Case {
        int battery;
        qint64 used;
        qint64 total;
        QString battery_text;
        QString storage_text;
    };
    // Sizes count in steps of 1024: 1536 / 1024 gives 1.50KB and 2 * 2^30 bytes give 2.00GB, while
    // zero has no decimals. The LL matters, as 2 << 30 doesn't fit a 32-bit int.
    const std::vector<Case> cases{
        {0, 0, 0, "0%", storage("0B", "0B")},
        {80, 1536, 2LL << 30, "80%", storage("1.50KB", "2.00GB")},
    };
    for (const Case &c : cases) {
        info.battery = c.battery;
        info.setUsedSpace(c.used);
        info.totalSpace = c.total;
        CameraSettingStatusView page(entity);
        EXPECT_EQ(page.details(), (QStringList{"studio-net", c.battery_text, c.storage_text}));
        // Stops the test here on a wrong count, because rows are indexed below.
        ASSERT_EQ(page.rows().size(), 3);
        EXPECT_EQ(page.values()[2]->text(), c.storage_text);
        EXPECT_FALSE(page.rows()[0]->rowEnabled());
    }

    // Starts from the last case, 1.50KB of 2.00GB, so the wait below can't succeed before the
    // notice has been applied.
    CameraSettingStatusView page(entity);
    page.show();
    saveForReview(page, "camera-status-page");
    EXPECT_EQ(page.titles(), (QStringList{pravelo::uikit::localized("titleNet"), pravelo::uikit::localized("camSetBattery"),
                                          pravelo::uikit::localized("camSetStorage")}));
    cam.control->pushNotice("status_changed_notice", {{"usedSpace", qint64(1) << 30}, {"totalSpace", qint64(4) << 30}});
    // value(2) yields an empty string when the list is shorter, so polling is harmless at any
    // moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.details().value(2) == storage("1.00GB", "4.00GB"); }, kSettingsWaitMs));
    EXPECT_EQ(page.rows().size(), 3);
    // Counts the cells that are still children of the page, which would reveal old rows dropped
    // from rows() but never deleted.
    EXPECT_EQ(page.findChildren<pravelo::uikit::SettingLanternCell *>().size(), 3);
}

TEST(StatusPage, WithoutACameraShowsEmptyRows)
{
    // With no camera the details are empty strings, unlike the "0%" and "0B" of a camera reporting
    // zeros.
    CameraSettingStatusView page(nullptr);
    EXPECT_EQ(page.details(), (QStringList{"", "", ""}));
    EXPECT_EQ(page.rows().size(), 3);
}

} // namespace
} // namespace camtest
