// The camera button, lights, power and stream-address pages of a camera's settings, driven by
// clicks, menu choices and slider drags against tools/camera-sim over the real connected-device
// service: the exact commands the camera received, its state afterwards, and the models. With
// PRAVELO_SCREENSHOT_DIR set, the pages, the open auto turn-off menu and the address dialog are
// saved there for review.

#include "PageBench.h"

#include "camerasettings/CameraSettingButtonView.h"
#include "camerasettings/CameraSettingLightView.h"
#include "camerasettings/CameraSettingPowerView.h"
#include "camerasettings/CameraSettingRistView.h"

#include "uikit/L10n.h"
#include "uikit/ToastView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>


namespace camtest {
namespace {

using namespace pravelo::camerasettings;
using pravelo::uikit::localized;
using pravelo::uikit::SettingLanternCell;

// Runs the pages against camera-sim or a USB peer through PageBench and adds one reader for the
// commands that arrived.
class CameraPagesTest : public PageBench {
protected:
    // The values of every command `name` the camera has received, once everything sent before
    // has arrived.
    QList<QJsonObject> sent(NetCamera &cam, const EntityPtr &entity, const char *name)
    {
        // EXPECT is used because a fatal ASSERT needs a function returning void. The round trip
        // goes out behind the earlier commands, so once it is back they have been received.
        EXPECT_TRUE(roundTrip(entity));
        QList<QJsonObject> values;
        // Nothing is cleared, so the list grows through a test: a later call returns the earlier
        // commands too, and the sizes and positions checked include them.
        for (const QJsonObject &m : cam.control->receivedNamed(QString::fromLatin1(name)))
            values << valuesOf(m);
        return values;
    }
};

// ------------------------------------------------------------------------------ camera button

TEST_F(CameraPagesTest, ButtonPageShowsTheStoredActionAndSendsEachPick)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam);
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    EXPECT_EQ(info.action, 3); // camera-sim's own

    // The stored action chooses the row: Wi-Fi for 3, none for 0, recording for anything else.
    for (const auto &[action, row] : std::vector<std::pair<int, int>>{{3, 1}, {0, 2}, {1, 0}, {2, 0}, {7, 0}}) {
        // The action is written before the page is built, since the page picks its row from the
        // model then. 7 has no row of its own and falls to recording, row 0.
        info.action = action;
        CameraSettingButtonView page(*manager, entity);
        ASSERT_EQ(page.rows().size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(page.rows()[i]->selected(), i == row) << "action " << action << " row " << i;
        EXPECT_EQ(page.selecetedCell(), page.rows()[row]);
    }

    info.action = 3;
    auto page = show(std::make_unique<CameraSettingButtonView>(*manager, entity));
    saveForReview(*page, "camera-button-page");
    EXPECT_EQ(page->titles(), (QStringList{localized("camSetActRecord"), localized("camSetActWifi"), localized("camSetActNone")}));
    const auto onlySelected = [&](int row) {
        for (int i = 0; i < 3; ++i)
            if (page->rows()[i]->selected() != (i == row))
                return false;
        return page->selecetedCell() == page->rows()[row];
    };

    tap(page->rows()[2]);                // the row
    tap(page->rows()[0]->rightBtn());    // the radio image of another
    tap(page->rows()[0]);                // the chosen row again
    tap(page->rows()[1]->rightBtn());
    EXPECT_TRUE(onlySelected(1));
    // The four taps go out as 0, 1, 1 and 3: the text and the radio image of a row both send its
    // action, and a tap on the row already chosen is sent again rather than dropped.
    EXPECT_EQ(sent(cam, entity, "set_action_on_power_button"),
              (QList<QJsonObject>{{{"action", 0}}, {{"action", 1}}, {{"action", 1}}, {{"action", 3}}}));
    EXPECT_EQ(info.action, 3);
    EXPECT_EQ(cam.settings().powerButtonAction, 3);

    // The page addresses its own camera, not whichever is current now.
    manager->setCurrentDevice(nullptr);
    tap(page->rows()[2]);
    // Four commands from the taps above and one more for this tap, which reached the camera
    // although no camera is current.
    EXPECT_EQ(sent(cam, entity, "set_action_on_power_button").size(), 5);
    EXPECT_EQ(cam.settings().powerButtonAction, 0);
    EXPECT_EQ(info.action, 0);

    // Once the camera has left, the rows are off and nothing goes out.
    service->deleteDevice(entity);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->rows()[0]->rowEnabled(); }, kSettingsWaitMs));
    tap(page->rows()[1]->rightBtn());
    tap(page->rows()[1]);
    EXPECT_TRUE(onlySelected(2));
    // Read from camera-sim directly, because sent() needs a round trip and this camera is no
    // longer connected.
    EXPECT_EQ(cam.control->receivedNamed("set_action_on_power_button").size(), 5);
}

// Runs without the fixture: each page gets a bare manager and a null camera, and has to build
// itself with its controls off instead of reading a model that isn't there.
TEST(CameraPagesWithoutCamera, ShowDisabledControlsAndSendNothing)
{
    CameraSettingManager manager;
    CameraSettingButtonView buttons(manager, nullptr);
    EXPECT_EQ(buttons.selecetedCell(), nullptr);
    for (SettingLanternCell *row : buttons.rows()) {
        EXPECT_FALSE(row->rowEnabled());
        EXPECT_FALSE(row->rightBtn()->isEnabled());
    }
    CameraSettingLightView lights(manager, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(lights.switchRow(i)->rightBtn()->isEnabled());
        EXPECT_FALSE(lights.slider(i)->isEnabled());
    }
    CameraSettingPowerView power(manager, nullptr);
    for (SettingLanternCell *row : power.rows())
        EXPECT_FALSE(row->rightBtn()->isEnabled());
    EXPECT_EQ(power.rows()[0]->rightBtn()->title(), localized("camSetPowerAutoOffNever"));
    CameraSettingRistView stream(manager, nullptr);
    EXPECT_FALSE(stream.ristCell()->rightBtn()->isEnabled());
    EXPECT_TRUE(stream.urlCell()->isHidden());
    // Called directly, since the disabled switch cannot lead here; with no camera there is no host
    // to propose an address for, and no dialog may open.
    stream.showAddressInput();
    EXPECT_EQ(stream.addressDialog(), nullptr);
}

// ------------------------------------------------------------------------------------- lights

TEST_F(CameraPagesTest, LightsPageSwitchesAndDragsEachLightOfItsCamera)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam);
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    EXPECT_EQ(info.frontLedMode, 3); // camera-sim's lights: front on as 3, back off
    EXPECT_EQ(info.backLedValue, 60);
    info.frontLedMode = 2;           // any value but 0 is on
    auto page = show(std::make_unique<CameraSettingLightView>(*manager, entity));
    saveForReview(*page, "camera-lights-page");
    EXPECT_TRUE(page->switchRow(0)->rightBtn()->isSelected);
    EXPECT_FALSE(page->switchRow(1)->rightBtn()->isSelected);
    // A slider step is a tenth of the brightness unit, so 40 stands at 400 and 60 at 600.
    EXPECT_EQ(page->slider(0)->value(), 40 * CameraSettingLightView::kSliderScale);
    EXPECT_EQ(page->slider(1)->value(), 60 * CameraSettingLightView::kSliderScale);

    tap(page->switchRow(0)->rightBtn());
    tap(page->switchRow(1)->rightBtn());
    // Beside the switch, the rows do nothing.
    tap(page->switchRow(0), QPoint(40, 20));
    tap(page->nameRow(1), QPoint(40, 20));
    // Each switch sends the opposite of what it showed: the front light, stored as 2, goes to 0,
    // and the back light goes from off to 1. The taps beside the switches add nothing to the two
    // commands.
    EXPECT_EQ(sent(cam, entity, "set_device_led_mode"),
              (QList<QJsonObject>{{{"mode", 0}, {"ledIndex", 0}}, {{"mode", 1}, {"ledIndex", 1}}}));
    EXPECT_EQ(info.frontLedMode, 0);
    EXPECT_EQ(info.backLedMode, 1);
    EXPECT_EQ(cam.settings().ledMode, (std::array<int, 2>{0, 1}));

    // A drag of the back light's handle: nothing while it is held, one command once let go.
    QSlider *slider = page->slider(1);
    drag(*slider, 425, [&] {
        // Runs while the handle is held. The value has to have left 600, the starting 60 times
        // ten, or an empty command list would prove nothing.
        EXPECT_NE(slider->value(), 600);
        EXPECT_TRUE(sent(cam, entity, "set_device_led_brightness").isEmpty());
    });
    const double released = slider->value() / 10.0;
    const QList<QJsonObject> brightness = sent(cam, entity, "set_device_led_brightness");
    ASSERT_EQ(brightness.size(), 1);
    EXPECT_EQ(brightness[0], (QJsonObject{{"brightness", released}, {"ledIndex", 1}}));
    // The cast cuts off the fraction and doesn't round: 42.7 would be stored as 42.
    EXPECT_EQ(info.backLedValue, static_cast<int>(released));

    // A fraction goes to the camera; the model keeps the whole part.
    slider->setValue(375);
    // A value set without a drag goes out at once. 375 on the slider is 37.5 for the camera and 37
    // in the model; value(1) is the second command of this test, after the drag's, and gives an
    // empty object rather than a crash if none came.
    EXPECT_EQ(sent(cam, entity, "set_device_led_brightness").value(1), (QJsonObject{{"brightness", 37.5}, {"ledIndex", 1}}));
    EXPECT_EQ(info.backLedValue, 37);
    EXPECT_EQ(cam.settings().ledBrightness[1], 37);
    EXPECT_EQ(info.frontLedValue, 40);
}

TEST_F(CameraPagesTest, LightsPageOfAUsbCameraSendsOneLightReportFromTheModel)
{
    const EntityPtr entity = connectUsb();
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    // The read-out has copied the lights: front on at 60, back off at 30.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entity->imageInfo().filterType == 3; }, kSettingsWaitMs));
    auto page = show(std::make_unique<CameraSettingLightView>(*manager, entity));
    saveForReview(*page, "camera-lights-page-usb");
    // Each USB report carries both lights as the model holds them, so the page is used only after
    // the read-out. Counting from here leaves the reports of the connection out of the comparison.
    const qsizetype from = peer->outputReports().size();

    // The model then holds both switches at 0 with 60 and 30, which the first report ends with as
    // 00 00 3c 1e; the next tap changes only the second of those bytes to 01.
    tap(page->switchRow(0)->rightBtn()); // the front light off
    EXPECT_EQ(info.frontLedMode, 0);
    tap(page->switchRow(1)->rightBtn()); // then the back light on
    EXPECT_EQ(info.backLedMode, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settingReports(*peer, from).size() >= 2; }, kSettingsWaitMs));
    // Type 0x0B, command 0x0C, four bytes: front and back switch, front and back brightness;
    // one report per change.
    EXPECT_EQ(settingReports(*peer, from),
              (QList<QByteArray>{report("070b0c00000404" "0000" "3c1e"), report("070b0c00000404" "0001" "3c1e")}));
}

// -------------------------------------------------------------------------------------- power

TEST(PowerPage, AutoOffTextFollowsTheStoredValues)
{
    const QString unit = localized("globalSetRecordTimeUnit");
    const QString never = localized("camSetPowerAutoOffNever");
    const struct {
        int on;
        int standby;
        QString text;
    } cases[] = {
        {1, 1800, "30" + unit}, {1, 7200, "120" + unit}, {1, 600, "10" + unit}, {1, 7259, "120" + unit},
        {1, 7260, never},       {0, 1800, never},        {1, 0, "0" + unit},
    };
    // Seconds are cut to whole minutes and more than 120 minutes reads as never: 7259 / 60 gives
    // 120, 7260 gives 121. Off wins over a stored time, and 0 seconds while on is still shown as
    // 0.
    for (const auto &c : cases)
        EXPECT_EQ(CameraSettingPowerView::autoOffText(c.on, c.standby), c.text) << c.on << " " << c.standby;
    EXPECT_EQ(CameraSettingPowerView::autoOffMenuTexts(),
              (QStringList{"15" + unit, "30" + unit, "60" + unit, "120" + unit, never}));
}

TEST_F(CameraPagesTest, PowerPageSendsEachMenuChoiceAndEachSwitch)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam);
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    // camera-sim: turn-off after 600 s, no USB power out, started by a USB cable.
    info.startupByUsbCable = 2;
    auto page = show(std::make_unique<CameraSettingPowerView>(*manager, entity));
    saveForReview(*page, "camera-power-page");
    pravelo::uikit::CustomButton *autoOff = page->rows()[0]->rightBtn();
    EXPECT_EQ(autoOff->title(), "10" + localized("globalSetRecordTimeUnit"));
    EXPECT_FALSE(page->rows()[1]->rightBtn()->isSelected);
    EXPECT_TRUE(page->rows()[2]->rightBtn()->isSelected);

    const QStringList texts = CameraSettingPowerView::autoOffMenuTexts();
    // Never, 15 and 120 minutes, in that order, so the title changes at each pass, and the last
    // choice leaves the camera on 7200 s for the checks after the loop.
    for (int i : {4, 0, 3}) {
        tap(autoOff);
        ASSERT_TRUE(page->autoOffMenu());
        ASSERT_EQ(page->autoOffMenu()->items().size(), 5);
        EXPECT_EQ(page->autoOffMenu()->itemWidth(), 120);
        if (i == 4 && !screenshotDir().isEmpty()) {
            settleEvents();
            EXPECT_TRUE(main_->grab().save(screenshotDir() + "/camera-power-auto-off-menu.png"));
        }
        tap(page->autoOffMenu()->items()[i]);
        settleEvents();
        EXPECT_EQ(autoOff->title(), texts[i]);
        // Texts and choices share their index, so the two lists must keep the same order. For 0
        // that is the 15-minute text with on 1 and 900 seconds; never, at 4, is on 0 with 0
        // seconds.
        const auto &choice = CameraSettingPowerView::kAutoOffChoices[i];
        EXPECT_EQ(info.autoTurnOff, choice.on);
        EXPECT_EQ(info.standbyTime, choice.standbyTime);
    }
    EXPECT_EQ(sent(cam, entity, "set_auto_turn_off"),
              (QList<QJsonObject>{{{"on", 0}, {"standbyTime", 0}}, {{"on", 1}, {"standbyTime", 900}},
                                  {{"on", 1}, {"standbyTime", 7200}}}));
    EXPECT_EQ(cam.settings().autoTurnOff, 1);
    EXPECT_EQ(cam.settings().standbyTime, 7200);

    tap(page->rows()[1]->rightBtn());
    tap(page->rows()[2]->rightBtn());
    tap(page->rows()[2], QPoint(40, 20)); // beside the switch: nothing
    EXPECT_EQ(sent(cam, entity, "set_power_external_usb_devices"), (QList<QJsonObject>{{{"on", 1}}}));
    EXPECT_EQ(sent(cam, entity, "set_startup_by_usb_cable"), (QList<QJsonObject>{{{"on", 0}}}));
    EXPECT_EQ(info.powerExternal, 1);
    EXPECT_EQ(info.startupByUsbCable, 0);
    EXPECT_EQ(cam.settings().powerExternal, 1);
    EXPECT_EQ(cam.settings().startupByUsbCable, 0);
}

// ----------------------------------------------------------------------------- stream address

TEST(StreamAddressProposal, ProposesAPortOfTheHostsRowThatIsFree)
{
    const auto port = [](const QString &proposal) { return proposal.section(QLatin1Char(':'), -1).toInt(); };
    // Repeated and checked by range and step instead of one fixed port, since the pick may differ
    // between calls even with every port free.
    for (int round = 0; round < 20; ++round) {
        const QString proposal = StreamAddressProposal::propose("127.0.0.20", [](quint16) { return true; });
        ASSERT_TRUE(proposal.startsWith("rist://127.0.0.20:")) << proposal.toStdString();
        const int p = port(proposal);
        // A candidate is 37768 plus the host's last number plus a multiple of 256. For 20 the
        // lowest is 37788 and the highest 37788 + 107 * 256 = 65180.
        EXPECT_GE(p, 37788);
        EXPECT_LE(p, 65180);
        EXPECT_EQ((p - 37788) % 256, 0) << p;
    }

    // Only one candidate binds: it is found, each candidate asked once at most.
    QList<quint16> asked;
    const QString found = StreamAddressProposal::propose("10.1.2.255", [&](quint16 p) {
        asked << p;
        // The one free port is the last candidate for 255: 37768 + 255 + 27392 = 65415. One more
        // step would give 65671, beyond the 65535 a port can hold.
        return p == 37768 + 255 + 256 * 107;
    });
    EXPECT_EQ(found, "rist://10.1.2.255:65415");
    EXPECT_EQ(QSet<quint16>(asked.begin(), asked.end()).size(), asked.size());

    // None binds: every candidate asked once, and a proposal all the same.
    asked.clear();
    // With nothing free the lowest candidate is proposed, 37768 + 20, so the caller gets a
    // complete address in this case too.
    EXPECT_EQ(StreamAddressProposal::propose("192.168.1.20", [&](quint16 p) {
                  asked << p;
                  return false;
              }),
              "rist://192.168.1.20:37788");
    EXPECT_EQ(asked.size(), 108);
    EXPECT_EQ(QSet<quint16>(asked.begin(), asked.end()).size(), 108);

    // Only an IPv4 host's last number counts.
    const struct {
        const char *host;
        int last;
    } hosts[] = {{"127.0.0.20", 20}, {"192.168.7.255", 255}, {"::1", 0}, {"fe80::20", 0}, {"10.0.0.300", 0},
                 {"cam.local", 0},   {"10.20", 0},           {"", 0},    {"::ffff:10.0.0.9", 0}};
    // An IPv4 host needs four numbers of at most 255 each; 300, the short 10.20, names and IPv6
    // forms give 0, even an IPv6 address that ends in an IPv4 one.
    for (const auto &h : hosts)
        EXPECT_EQ(StreamAddressProposal::lastOctet(h.host), h.last) << h.host;

    const struct {
        const char *stored;
        const char *shown;
    } forms[] = {{"rist://10.0.0.5:6100", "rist://@10.0.0.5:6100"},
                 {"rist://@10.0.0.5:6100", "rist://@10.0.0.5:6100"},
                 {"srt://10.0.0.5:6100", "srt://10.0.0.5:6100"},
                 {"", ""}};
    // The @ is added to rist addresses alone and not a second time, so an address already in this
    // form can be passed through again; other schemes and an empty text stay as they are.
    for (const auto &f : forms)
        EXPECT_EQ(StreamAddressProposal::listenerForm(f.stored), f.shown) << f.stored;
}

TEST_F(CameraPagesTest, StreamPageShowsCopiesClosesAndOpensTheCamerasAddress)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam);
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    ASSERT_EQ(info.openStreamUrl, "rist://192.168.7.50:6100"); // camera-sim's open address
    info.openStreamState = 1; // as the camera's info reports an open address
    auto page = show(std::make_unique<CameraSettingRistView>(*manager, entity));
    saveForReview(*page, "camera-stream-address-page");
    pravelo::uikit::CustomButton *toggle = page->ristCell()->rightBtn();
    EXPECT_TRUE(toggle->isSelected);
    EXPECT_TRUE(page->urlCell()->isVisible());
    // The row shows the listener form while the model keeps the address without the @; the copy
    // below takes the shown form.
    EXPECT_EQ(page->urlCell()->rightBtn()->title(), "rist://@192.168.7.50:6100");

    tap(page->urlCell()->rightBtn());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "rist://@192.168.7.50:6100");
    settleEvents();
    EXPECT_TRUE(toastsShown(main_.get()).contains(localized("liveCopyedShareNow")));

    // A refused close: the address comes back and the failure is said.
    cam.control->behaviour().replyScript["set_open_stream_state"] = pravelo::camsim::ReplyMode::Refuse;
    // The row is hidden before the camera has answered, so the refusal has to bring it back, with
    // the switch still on and the stored state still 1.
    tap(toggle);
    EXPECT_TRUE(page->urlCell()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->urlCell()->isVisible(); }, kSettingsWaitMs));
    EXPECT_TRUE(toggle->isSelected);
    EXPECT_EQ(page->urlCell()->rightBtn()->title(), "rist://@192.168.7.50:6100");
    EXPECT_EQ(info.openStreamState, 1);
    EXPECT_TRUE(toldAndClosed(refusedBy(entity)));

    // A confirmed close: the row goes at once, the switch once the camera has agreed.
    cam.control->behaviour().replyScript.remove("set_open_stream_state");
    tap(toggle);
    EXPECT_TRUE(page->urlCell()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle->isSelected; }, kSettingsWaitMs));
    EXPECT_EQ(info.openStreamState, 0);
    EXPECT_EQ(cam.settings().openStreamState, 0);
    EXPECT_EQ(cam.settings().openStreamAddress, "");

    // Opening proposes an address of the camera's host; typed ideographs vanish.
    tap(toggle);
    ASSERT_TRUE(page->addressDialog());
    QLineEdit *field = page->addressField();
    const QString host = pravelo::test::cameraAddress(0);
    const QString proposal = field->text();
    ASSERT_TRUE(proposal.startsWith("rist://" + host + ":")) << proposal.toStdString();
    const int port = proposal.section(':', -1).toInt();
    // The same sum as in the proposal test, without the number of steps, which depends on the
    // ports that are free on this machine. 65415 below is the highest candidate, reached by a host
    // ending in 255.
    EXPECT_EQ((port - 37768 - host.section('.', -1).toInt()) % 256, 0) << port;
    EXPECT_LE(port, 65415);
    if (!screenshotDir().isEmpty()) {
        settleEvents();
        EXPECT_TRUE(main_->grab().save(screenshotDir() + "/camera-stream-address-dialog.png"));
    }
    field->setFocus();
    // Moves the cursor behind the last character without selecting, so the typed 1 is added to the
    // proposal and doesn't replace it.
    field->end(false);
    QTest::keyClicks(field, "1");
    QInputMethodEvent composed; // ideographs arrive through an input method
    composed.setCommitString(QString::fromUtf8("\u4e2d\u6587"));
    QCoreApplication::sendEvent(field, &composed);
    EXPECT_EQ(field->text(), proposal + "1");
    // Text set by code is filtered as well, here in the middle of an address. The result also
    // stays in the field and is what the next confirmation sends.
    field->setText(QString::fromUtf8("rist://\u76f4\u64ad") + host + ":40000");
    EXPECT_EQ(field->text(), "rist://" + host + ":40000");

    // A refused open: the switch stays off, no address, the failure said.
    cam.control->behaviour().replyScript["set_open_stream_state"] = pravelo::camsim::ReplyMode::Refuse;
    tap(page->addressDialog()->confirmBtn());
    ASSERT_TRUE(toldAndClosed(refusedBy(entity)));
    ASSERT_EQ(cam.control->receivedNamed("set_open_stream_state").size(), 3);
    // What the camera sent before this round trip's answer has arrived by now, so the checks that
    // follow would see a switch that came on late.
    EXPECT_TRUE(roundTrip(entity));
    settleEvents();
    EXPECT_FALSE(toggle->isSelected);
    EXPECT_TRUE(page->urlCell()->isHidden());
    EXPECT_EQ(info.openStreamState, 0);

    // A confirmed open at the address typed.
    cam.control->behaviour().replyScript.remove("set_open_stream_state");
    tap(toggle);
    ASSERT_TRUE(page->addressDialog());
    page->addressField()->setText("rist://" + host + ":40000");
    tap(page->addressDialog()->confirmBtn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->isSelected; }, kSettingsWaitMs));
    EXPECT_TRUE(page->urlCell()->isVisible());
    EXPECT_EQ(page->urlCell()->rightBtn()->title(), "rist://@" + host + ":40000");
    EXPECT_EQ(info.openStreamState, 2);
    EXPECT_EQ(info.openStreamUrl, "rist://" + host + ":40000");
    EXPECT_EQ(cam.settings().openStreamState, 2);
    EXPECT_EQ(cam.settings().openStreamAddress, "rist://" + host + ":40000");

    const QList<QJsonObject> values = sent(cam, entity, "set_open_stream_state");
    // Both closes carry an empty address, and both opens the one in the field, without the @ that
    // is only shown. The refused commands are in the list too.
    EXPECT_EQ(values, (QList<QJsonObject>{{{"openStreamState", 0}, {"openStreamAddress", ""}},
                                          {{"openStreamState", 0}, {"openStreamAddress", ""}},
                                          {{"openStreamState", 2}, {"openStreamAddress", "rist://" + host + ":40000"}},
                                          {{"openStreamState", 2}, {"openStreamAddress", "rist://" + host + ":40000"}}}));
    saveForReview(*page, "camera-stream-address-open");
}

TEST_F(CameraPagesTest, StreamPageProposesFromAnyPortCheckAndCancelSendsNothing)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam);
    ASSERT_TRUE(entity);
    entity->baseInfo().openStreamState = 0;
    auto page = show(std::make_unique<CameraSettingRistView>(*manager, entity));
    // Has to be set before the tap, because the proposal is made when the dialog opens.
    page->setPortCheck([](quint16) { return false; }); // every port busy
    tap(page->ristCell()->rightBtn());
    ASSERT_TRUE(page->addressDialog());
    const QString host = pravelo::test::cameraAddress(0);
    EXPECT_EQ(page->addressField()->text(),
              QStringLiteral("rist://%1:%2").arg(host).arg(37768 + host.section('.', -1).toInt()));
    tap(page->addressDialog()->cancleBtn());
    settleEvents();
    EXPECT_FALSE(page->addressDialog());
    // sent() makes a round trip first, so an empty list means that nothing was sent, not that it
    // is still on its way.
    EXPECT_TRUE(sent(cam, entity, "set_open_stream_state").isEmpty());
    EXPECT_FALSE(page->ristCell()->rightBtn()->isSelected);
}

} // namespace
} // namespace camtest
