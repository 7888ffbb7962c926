// The pictures the connect views use, and two galleries drawn as a user sees them: a found-camera
// row in each visible state, and the password panel in each style idle, busy and failed. With
// PRAVELO_SCREENSHOT_DIR set the galleries are saved there for review.

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "support/RowModels.h"
#include "support/TextFit.h"

#include "connection/DiscoverCellView.h"
#include "connection/PasswordView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/MacroColor.h"
#include "uikit/PasswordTextField.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"

using namespace pravelo::connection;
using namespace pravelo::devices;
using namespace pravelo::uikit;
using namespace pravelo::test;

namespace {

// Builds sample found-camera rows and password panels in plain windows, checks what they show and
// can save pictures of them. buildRows and buildPanels serve both the English galleries and the
// fit test, which builds them again for three languages. The language is one setting for the whole
// process, so each gallery test sets it before it builds widgets. Models and the USB helper are
// declared before the windows, so they outlive the rows filled from them.
constexpr const char *kScreenBackground = "#0A171F";

// An unset or empty variable means no picture and no failure; a file of the same name is
// overwritten.
void saveForReview(QWidget &window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir))
        EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name)));
}

QWidget *darkWindow(QWidget &window, const QSize &size)
{
    window.resize(size);
    window.setAutoFillBackground(true);
    // palette() gives a const reference, so a copy is changed and set back.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, colorFromHexString(kScreenBackground));
    window.setPalette(palette);
    return &window;
}

void caption(QWidget *parent, const QRect &frame, const QString &text)
{
    auto *label = new QLabel(text, parent);
    // The fit test leaves out widgets described with "#caption", so this name and that filter must
    // change together.
    label->setObjectName(QStringLiteral("caption"));
    label->setGeometry(frame);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colorFromHexString(MacroColor::secondaryText));
    label->setPalette(palette);
}

TEST(ConnectionImagesTest, EveryPictureTheViewsNameIsDeliveredAtItsSize)
{
    struct Picture {
        const char *name;
        int size;
    };
    const Picture pictures[] = {
        {"scan_camera", 64},         {"scan_usb", 24},           {"scan_wifi", 24},
        {"device_list_line_link", 24}, {"rssi_level_1", 24},     {"rssi_level_2", 24},
        {"rssi_level_3", 24},        {"electricity_level_1", 24}, {"electricity_level_2", 24},
        {"electricity_level_3", 24}, {"electricity_level_4", 24}, {"electricity_level_5", 24},
        {"charge_level_1", 24},      {"charge_level_2", 24},      {"charge_level_3", 24},
        {"charge_level_4", 24},      {"scan_occupy", 13},         {"net_link_refresh", 20},
        {"net_error", 20},           {"net_not_connected", 32},   {"net_lock_nomal", 16},
        {"net_devices_pull_down", 12}, {"device_list_refresh", 16}, {"home_device_scan", 240},
    };
    for (const Picture &picture : pictures) {
        const QPixmap image = appImage(QLatin1String(picture.name));
        // Stops at the first missing picture, since a null one has no size worth comparing; a
        // wrong size fails the test but lets the loop go on. Sizes are in device-independent
        // pixels, so a picture made for a dense screen still counts as 24.
        ASSERT_FALSE(image.isNull()) << picture.name;
        EXPECT_EQ(image.deviceIndependentSize().toSize(), QSize(picture.size, picture.size)) << picture.name;
    }
    EXPECT_EQ(appImage(QStringLiteral("net_pc")).deviceIndependentSize().toSize(), QSize(40, 23));
    AppImageView missing(QStringLiteral("no_such_picture"));
    // The name is kept although nothing loaded. The row tests compare names alone, so it takes the
    // table above to show that the pictures exist.
    EXPECT_EQ(missing.imageName(), "no_such_picture");
    EXPECT_TRUE(missing.pixmap().isNull()) << "a missing picture shows nothing and breaks nothing";
}

// A found-camera row in each visible state, one under the other in `window`, each captioned.
void buildRows(QWidget &window, RowModels &models, Tk5OnUsb &tk5)
{
    // Battery 64, not charging, signal 80. In use while this computer is not connected to it, the
    // camera gets the occupied band.
    DiscoveryProfile occupied = RowModels::answer(64, 0, 80);
    occupied.isUsing = 1;
    DiscoveryProfile unplaced = RowModels::answer(18, 1);
    // With no address the row asks for reconfiguration instead of a connection.
    unplaced.controlAddress.clear();
    DiscoveryProfile wired = RowModels::answer(92, 0);
    wired.controlAddress.clear();
    wired.wiredAddress = QStringLiteral("10.0.0.7");
    wired.ssid.clear();
    QVDiscoverModel connecting = models.lan(RowModels::answer(45, 1, 55));
    // Set on the finished model: 1 marks that a network connection was asked for.
    connecting.discoverState = 1;

    // The order counts: the English gallery test reads the rows at index 3 and 4 and expects 8 in
    // all.
    const std::pair<QString, QVDiscoverModel> states[] = {
        {"occupied", models.lan(occupied)},
        {"not on a network, USB offered", RowModels::usb(tk5.device(), models.lan(unplaced))},
        {"reachable", models.lan(RowModels::answer(76, 0, 60))},
        {"connecting", connecting},
        {"connected", models.lan(RowModels::answer(88, 1, 95), 1)},
        {"USB only, vendor device", RowModels::usb(tk5.device())},
        {"USB only, no vendor device", RowModels::usb(nullptr)},
        {"wired link only", models.lan(wired)},
    };
    // 440 for the row and 200 for its caption; the height follows the number of states, with 16 to
    // spare.
    darkWindow(window, QSize(440 + 200, int(std::size(states)) * DiscoverCellView::kRowHeight + 16));
    int y = 0;
    for (const auto &[name, model] : states) {
        auto *row = new DiscoverCellView(QRect(0, y, 440, DiscoverCellView::kRowHeight), &window);
        row->configure(model);
        caption(&window, QRect(450, y + 16, 180, 80), name);
        y += DiscoverCellView::kRowHeight;
    }
}

// The password panel in each style (columns) idle, busy and failed (rows).
void buildPanels(QWidget &window)
{
    const PasswordInputStyle styles[] = {PasswordInputStyle::accountPassword, PasswordInputStyle::account,
                                         PasswordInputStyle::password};
    // Cells of 347 by 260 with 20 around them: 20 + 3 * 367 = 1121 wide and 20 + 3 * 280 = 860
    // high.
    darkWindow(window, QSize(20 + 3 * (347 + 20), 20 + 3 * (260 + 20)));
    for (int column = 0; column < 3; ++column) {
        for (int state = 0; state < 3; ++state) {
            auto *panel = new PasswordView(styles[column], &window);
            panel->move(20 + column * (347 + 20), 20 + state * (260 + 20));
            // Both later states go through a real join; the failed one is the busy one followed by
            // an error.
            if (state > 0) {
                panel->accountTextField()->setText(QStringLiteral("Studio 5G"));
                QTest::keyClicks(panel->secureTextField()->secureTextfield(), QStringLiteral("passw0rd"));
                panel->joinButton()->click();
            }
            if (state == 2)
                panel->showError(L10n::basePswError.text());
            // Only the middle row is busy: the idle panel was never joined, and showError ends the
            // busy state of the last.
            EXPECT_EQ(panel->isBusy(), state == 1);
        }
    }
}

TEST(ConnectionGalleryTest, AFoundCameraRowInEachVisibleState)
{
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    RowModels models;
    Tk5OnUsb tk5(RowModels::tk5Profile());
    QWidget window;
    buildRows(window, models, tk5);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto rows = window.findChildren<DiscoverCellView *>();
    // Guards the indexes below; the rows come in the order buildRows made them.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[3]->netButton()->text(), L10n::connectConnectingHint.text());
    EXPECT_EQ(rows[4]->netButton()->text(), L10n::baseDisconnect.text());
    saveForReview(window, QStringLiteral("connection-discover-rows.png"));
}

TEST(ConnectionGalleryTest, ThePasswordPanelInEachStyleIdleBusyAndFailed)
{
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    QWidget window;
    buildPanels(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    saveForReview(window, QStringLiteral("connection-password-panels.png"));
}

// The found-camera rows and the password panels in each language: every text shows whole.
TEST(ConnectionGalleryTest, RowsAndPasswordPanelsFitTheirTextsInEachLanguage)
{
    RowModels models;
    Tk5OnUsb tk5(RowModels::tk5Profile());
    QStringList cut;
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        // New windows for each language, built after the switch, so no text of the language before
        // can remain.
        QWidget rows, panels;
        buildRows(rows, models, tk5);
        buildPanels(panels);
        for (QWidget *window : {&rows, &panels}) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // Cut texts are gathered over all languages and reported together at the end, so one
            // run names them all.
            for (const pravelo::test::CutText &c : pravelo::test::cutTexts(window))
                if (!c.widget.contains(QStringLiteral("#caption"))) // the gallery's own notes
                    cut << QStringLiteral("%1 %2 \"%3\" (%4)").arg(QString::fromLatin1(language), c.widget, c.text, c.why);
        }
        saveForReview(rows, QStringLiteral("connection-discover-rows-%1.png").arg(QString::fromLatin1(language)));
        saveForReview(panels, QStringLiteral("connection-password-panels-%1.png").arg(QString::fromLatin1(language)));
    }
    // The setting outlives this test; without this a later one in the same process would start in
    // the last language of the loop.
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut texts:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

} // namespace
