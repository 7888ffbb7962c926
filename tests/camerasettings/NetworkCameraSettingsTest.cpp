// A network camera's settings through the manager: the read-out on every connection (order,
// values, replies that lack members), the notices the camera pushes, a factory reset, and the
// settings the pages send, against tools/camera-sim over the real connected-device service.

#include "CameraBench.h"

#include "devices/QVSocketMessage.h"

namespace camtest {
namespace {

// The read-out as the camera must receive it: the first wave, then each light's second request.
QList<QJsonObject> expectedReadOut(const QString &fromId, bool living)
{
    // The lists are compared whole, so a changed order fails just like a missing request. The
    // first wave asks for light 0 only; the requests for light 1 stand at the very end, behind all
    // the image settings.
    QList<QJsonObject> expected{
        command(fromId, 11003),
        command(fromId, 11008),
        command(fromId, 15002, {{"ledIndex", 0}}),
        command(fromId, 15004, {{"ledIndex", 0}}),
        command(fromId, 16002),
        command(fromId, 11022),
    };
    // Present only for a camera that connects during a live stream, and at exactly this place
    // between the device requests and the image settings.
    if (living)
        expected.append(command(fromId, 11025, {{"liveState", 1}}));
    // These requests carry no value, so their order is all there is to check.
    for (QVMsgCode code : {6039, 6029, 6019, 6001, 6118, 6051, 6053, 6121, 6015, 6041, 6003, 6007, 6005, 6013, 6043,
                           6011, 6109})
        expected.append(command(fromId, code));
    expected.append(command(fromId, 15002, {{"ledIndex", 1}}));
    expected.append(command(fromId, 15004, {{"ledIndex", 1}}));
    return expected;
}

// Connects two cameras to one service, one before the studio goes live and one after, and compares
// all that each of them received.
TEST_F(CameraBench, ReadsEachConnectingCameraInOrderAndTellsItTheStudioIsLiveOnlyWhileLive)
{
    makeService();
    NetCamera quiet = startCamera(pravelo::test::cameraAddress(0), "Q");
    NetCamera live = startCamera(pravelo::test::cameraAddress(1), "L");

    connectNetwork(quiet);
    // Set between the two connections: the flag counts at the moment a camera connects. The first
    // camera's expected list has no live entry, although the studio is live when it is compared.
    living = true;
    connectNetwork(live);

    EXPECT_EQ(cameraCommands(quiet), expectedReadOut(fromIdSeenBy(quiet), false));
    EXPECT_EQ(cameraCommands(live), expectedReadOut(fromIdSeenBy(live), true));
    // The expected lists are built from the id each camera saw, so an empty id would match itself.
    // This check rules that out.
    EXPECT_FALSE(fromIdSeenBy(quiet).isEmpty());
}

// One model field and the camera setting it must hold after the read-out.
struct FieldCase {
    // Printed with a failed comparison, since the two numbers alone would not tell which field is
    // wrong. Both functions widen to qint64, so fields of different integer types fit in one
    // table.
    const char *name;
    std::function<qint64(QVDeviceEntity &)> model;
    std::function<qint64(pravelo::camsim::CameraSettings &)> camera;
};

// Compares the model with the simulator's own state, not with fixed numbers, so a changed default
// in the simulator needs no change here.
TEST_F(CameraBench, FillsEveryModelFieldFromTheCamerasState)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "F");
    // The comparisons below do not wait, so this has to return only after the read-out has filled
    // the model.
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    auto &s = cam.settings();
    using S = pravelo::camsim::CameraSettings;
    // Builds the camera side of an image entry from its key and the part wanted: image("contrast",
    // &R::minValue) gives a function that reads settings.images["contrast"].minValue. Key and part
    // are captured by value because the function outlives this call.
    const auto image = [](const char *key, int pravelo::camsim::ImageRange::*part) {
        return [key, part](S &settings) -> qint64 { return settings.images[key].*part; };
    };
    using R = pravelo::camsim::ImageRange;
    // The two sides often use different names: highLight is the camera's "brightness", sharpen its
    // "sharpness", backLight its "black_light" and white its "white_balance". For the image ranges
    // the table samples single parts, not all of them for every adjustment.
    const std::vector<FieldCase> cases{
        {"action", [](QVDeviceEntity &e) { return e.baseInfo().action; }, [](S &c) { return c.powerButtonAction; }},
        {"frontLedMode", [](QVDeviceEntity &e) { return e.baseInfo().frontLedMode; }, [](S &c) { return c.ledMode[0]; }},
        {"backLedMode", [](QVDeviceEntity &e) { return e.baseInfo().backLedMode; }, [](S &c) { return c.ledMode[1]; }},
        {"frontLedValue", [](QVDeviceEntity &e) { return e.baseInfo().frontLedValue; }, [](S &c) { return c.ledBrightness[0]; }},
        {"backLedValue", [](QVDeviceEntity &e) { return e.baseInfo().backLedValue; }, [](S &c) { return c.ledBrightness[1]; }},
        {"autoTurnOff", [](QVDeviceEntity &e) { return e.baseInfo().autoTurnOff; }, [](S &c) { return c.autoTurnOff; }},
        {"standbyTime", [](QVDeviceEntity &e) { return e.baseInfo().standbyTime; }, [](S &c) { return c.standbyTime; }},
        {"powerExternal", [](QVDeviceEntity &e) { return e.baseInfo().powerExternal; }, [](S &c) { return c.powerExternal; }},
        {"startupByUsbCable", [](QVDeviceEntity &e) { return e.baseInfo().startupByUsbCable; }, [](S &c) { return c.startupByUsbCable; }},
        {"mic", [](QVDeviceEntity &e) { return e.baseInfo().mic; }, [](S &c) { return c.mic; }},
        {"filterType", [](QVDeviceEntity &e) { return e.imageInfo().filterType; }, [](S &c) { return c.filterType; }},
        {"hdr", [](QVDeviceEntity &e) { return e.imageInfo().hdr; }, [](S &c) { return c.hdr; }},
        {"hFlip", [](QVDeviceEntity &e) { return e.imageInfo().hFlip; }, [](S &c) { return c.horizontalFlip; }},
        {"vFlip", [](QVDeviceEntity &e) { return e.imageInfo().vFlip; }, [](S &c) { return c.verticalFlip; }},
        {"autoFlip", [](QVDeviceEntity &e) { return e.imageInfo().autoFlip; }, [](S &c) { return c.autoFlip; }},
        {"powerFrequence", [](QVDeviceEntity &e) { return e.imageInfo().powerFrequence; }, [](S &c) { return c.powerLineFrequency; }},
        {"exposureMetering", [](QVDeviceEntity &e) { return e.imageInfo().exposureMetering; }, [](S &c) { return c.metering; }},
        {"autoWhite", [](QVDeviceEntity &e) { return e.imageInfo().white.autoWhite; }, [](S &c) { return c.whiteBalanceMode; }},
        {"exposure.value", [](QVDeviceEntity &e) { return e.imageInfo().exposure.value; }, image("exposure", &R::value)},
        {"exposure.minValue", [](QVDeviceEntity &e) { return e.imageInfo().exposure.minValue; }, image("exposure", &R::minValue)},
        {"highLight.value", [](QVDeviceEntity &e) { return e.imageInfo().highLight.value; }, image("brightness", &R::value)},
        {"highLight.default", [](QVDeviceEntity &e) { return e.imageInfo().highLight.defaultValue; }, image("brightness", &R::defaultValue)},
        {"shadow.max", [](QVDeviceEntity &e) { return e.imageInfo().shadow.maxValue; }, image("shadow", &R::maxValue)},
        {"sharpen.value", [](QVDeviceEntity &e) { return e.imageInfo().sharpen.value; }, image("sharpness", &R::value)},
        {"contrast.min", [](QVDeviceEntity &e) { return e.imageInfo().contrast.minValue; }, image("contrast", &R::minValue)},
        {"saturation.value", [](QVDeviceEntity &e) { return e.imageInfo().saturation.value; }, image("saturation", &R::value)},
        {"hue.default", [](QVDeviceEntity &e) { return e.imageInfo().hue.defaultValue; }, image("hue", &R::defaultValue)},
        {"backLight.value", [](QVDeviceEntity &e) { return e.imageInfo().backLight.value; }, image("black_light", &R::value)},
        {"white.value", [](QVDeviceEntity &e) { return e.imageInfo().white.value; }, image("white_balance", &R::value)},
        {"white.max", [](QVDeviceEntity &e) { return e.imageInfo().white.maxValue; }, image("white_balance", &R::maxValue)},
    };
    for (const FieldCase &c : cases)
        EXPECT_EQ(c.model(*entity), c.camera(s)) << c.name;
    // Kept out of the table: the stream address is no number, and the serial number and used space
    // come from the camera's profile, not from its settings.
    EXPECT_EQ(entity->baseInfo().openStreamUrl, s.openStreamAddress);
    EXPECT_EQ(entity->baseInfo().SN, cam.control->profile().serialNumber);
    EXPECT_EQ(entity->baseInfo().usedSpace, cam.control->profile().usedSpace);
}

// Two rules are tested side by side. For some replies a missing member stores 0, for others it
// leaves the field as it was, so each omission below belongs to one of two groups of checks.
TEST_F(CameraBench, AReconnectionReadsAgainAndRepliesWithoutTheirMembersStoreZeroOrKeepTheField)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "R");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    // A copy, not a reference, since the read-out after the reconnection writes to the same model.
    const auto before = entity->imageInfo();

    // The camera changes its mind, and its next answers lack members.
    cam.settings().hdr = 0;
    cam.settings().images["contrast"].value = 33;
    // Maps a request's name to the members its reply will lack. The first three entries lead to a
    // stored 0; the remaining five must leave their field alone.
    auto &omit = cam.control->behaviour().omitMembers;
    omit["get_hdr"] = {"state"};
    omit["get_white_balance_mode"] = {"mode"};
    omit["get_exposure"] = {"minValue"};
    omit["get_filter"] = {"filterType"};
    omit["get_power_line_frequency"] = {"value"};
    omit["get_exposure_metering"] = {"metering"};
    omit["get_action_on_power_button"] = {"action"};
    omit["get_device_led_mode"] = {"mode"};
    // A reply code other than the usual one, with the values still in the reply. The brightness is
    // changed to 11 and 12 so that taking the values can be told from keeping the old ones.
    cam.control->behaviour().replyCodes["get_device_led_brightness"] = 1;
    cam.settings().ledBrightness = {11, 12};
    entity->imageInfo().hdr = 7; // so that the stored 0 is seen

    cam.control->closeClient();
    // The entity must have noticed the closed connection first; otherwise reconnect() would meet a
    // session that still counts as connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entity->sessionConnected(); }, kSettingsWaitMs));
    entity->reconnect();
    // The 2 asks for the second read-out. The first one, made by connectNetwork(), would satisfy a
    // plain wait at once.
    ASSERT_TRUE(waitForReadOut(cam, entity, 2));

    // The reply had no state, so 0 replaces the 7 put there above. Mode and minimum follow the
    // same rule.
    EXPECT_EQ(entity->imageInfo().hdr, 0);
    EXPECT_EQ(entity->imageInfo().white.autoWhite, 0);
    EXPECT_EQ(entity->imageInfo().exposure.minValue, 0);
    // Only minValue was left out of this reply. The missing member becomes 0 while the value
    // beside it stays intact, so members are treated one by one.
    EXPECT_EQ(entity->imageInfo().exposure.value, before.exposure.value);
    EXPECT_EQ(entity->imageInfo().contrast.value, 33);
    // From here on come the fields that keep what they held when their member is missing.
    EXPECT_EQ(entity->imageInfo().filterType, before.filterType);
    EXPECT_EQ(entity->imageInfo().powerFrequence, before.powerFrequence);
    EXPECT_EQ(entity->imageInfo().exposureMetering, before.exposureMetering);
    // `before` holds only the image model, so these two are compared with the camera's settings,
    // which this test does not change.
    EXPECT_EQ(entity->baseInfo().action, cam.settings().powerButtonAction);
    EXPECT_EQ(entity->baseInfo().frontLedMode, cam.settings().ledMode[0]);
    // The brightness replies carry another code but their values: they are taken.
    EXPECT_EQ(entity->baseInfo().frontLedValue, 11);
    EXPECT_EQ(entity->baseInfo().backLedValue, 12);

    // The handlers are there again: a notice reaches the model.
    cam.control->pushNotice("status_changed_notice", {{"battery", 5}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return entity->baseInfo().battery == 5; }, kSettingsWaitMs));
}

TEST_F(CameraBench, NoticesTheCameraPushesReachTheModelsAndTheMute)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "N");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    QVDeviceBaseInfo &info = entity->baseInfo();
    // Both spies are set up after the connection, so signals from the read-out do not count
    // towards the totals below.
    QSignalSpy micSpy(&info, &QVDeviceBaseInfo::micChanged);
    QSignalSpy spaceSpy(&info, &QVDeviceBaseInfo::usedSpaceChanged);

    // One notice carries two facts: index 2 becomes the microphone in the model, and state 1 mutes
    // the entity.
    cam.control->pushNotice("mic_changed", {{"index", 2}, {"state", 1}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.mic == 2; }, kSettingsWaitMs));
    EXPECT_TRUE(entity->mute());
    ASSERT_EQ(micSpy.count(), 1);
    EXPECT_EQ(micSpy.at(0).at(0).toInt(), 2);

    // This notice has only a state. It lifts the mute and leaves the chosen microphone alone,
    // which is still 2 at the end.
    cam.control->pushNotice("device_mic_mute_state_changed", {{"state", 0}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entity->mute(); }, kSettingsWaitMs));
    EXPECT_EQ(info.micMute, 0);
    // A reply nobody asked for here, pushed like a notice, must set the mute in the same way.
    cam.control->pushNotice("get_mute_state_resp", {{"code", 32}, {"state", 1}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return entity->mute(); }, kSettingsWaitMs));
    EXPECT_EQ(info.micMute, 1);
    // Not an integer: nothing changes.
    cam.control->pushNotice("mic_changed", {{"index", "1"}, {"state", 0.5}});
    // Sent behind the malformed notice as a marker: once its 2048 is in the model, the one before
    // it has been handled too. Without it, the checks for "unchanged" could pass merely by running
    // too early.
    cam.control->pushNotice("status_changed_notice", {{"usedSpace", 2048}, {"battery", 9}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.usedSpace == 2048; }, kSettingsWaitMs));
    EXPECT_EQ(info.mic, 2);
    // The state of 0.5 must not be rounded down to 0, which would have lifted the mute, and the
    // index "1" is text and must not be converted.
    EXPECT_TRUE(entity->mute());
    EXPECT_EQ(info.battery, 9);
    // One signal for one change, carrying the new value.
    ASSERT_EQ(spaceSpy.count(), 1);
    EXPECT_EQ(spaceSpy.at(0).at(0).toLongLong(), 2048);
}

TEST_F(CameraBench, NewDeviceInfoIsAskedForAfterTheDelayWhileOtherRepliesGoOn)
{
    // A delay of one hour cannot run out during the test, so any request for the device info after
    // the notice would be one sent too early.
    makeService(false, std::chrono::hours(1));
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "D");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    // The connection's own read-out has already asked once, so the test compares with this count
    // and not with zero.
    const qsizetype asked = cam.control->receivedNamed("get_device_info").size();

    // Inside the window another reply is handled, and nothing has been asked yet.
    cam.control->pushNotice("device_info_changed");
    // The confirmed answer serves two ends: it shows that other replies are handled during the
    // delay, and it comes after the notice, so the notice must have been processed when the count
    // is read.
    bool answered = false;
    manager->setOpenStreamAddress(entity, 0, "rist://10.0.0.9:7000",
                                  [&](CameraAnswer answer) { answered = answer == CameraAnswer::Confirmed; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kSettingsWaitMs));
    EXPECT_EQ(cam.control->receivedNamed("get_device_info").size(), asked);
}

TEST_F(CameraBench, NewDeviceInfoChangesTheModelOnlyWithItsReply)
{
    // Short enough for the delayed request to go out within the waiting time.
    makeService(false, 100ms);
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "I");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    const qsizetype asked = cam.control->receivedNamed("get_device_info").size();
    const int battery = entity->baseInfo().battery;

    cam.control->profile().battery = 12;
    // The camera receives the request but does not answer it. This separates asking from updating:
    // the model must not change because of the notice or the request alone.
    cam.control->behaviour().replyScript["get_device_info"] = pravelo::camsim::ReplyMode::Silent;
    cam.control->pushNotice("device_info_changed");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cam.control->receivedNamed("get_device_info").size() == asked + 1; }, kSettingsWaitMs));
    // A reply to the earlier request would have been handled by the end of this round trip, so the
    // old battery value is settled and not just not yet replaced.
    ASSERT_TRUE(roundTrip(entity));
    EXPECT_EQ(entity->baseInfo().battery, battery);

    cam.control->behaviour().replyScript.remove("get_device_info");
    // With the script removed, a second notice leads to a new request although the first one was
    // left unanswered.
    cam.control->pushNotice("device_info_changed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return entity->baseInfo().battery == 12; }, kSettingsWaitMs));
    // Exactly one request for each of the two notices.
    EXPECT_EQ(cam.control->receivedNamed("get_device_info").size(), asked + 2);
}

TEST_F(CameraBench, AFactoryResetForgetsTheCameraOnlyWhenConfirmed)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "Z");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    // Makes sure that the camera is stored to begin with; otherwise the empty table at the end
    // would prove nothing.
    ASSERT_EQ(pravelo::storage::DeviceDao(database()).queryAll().size(), 1u);

    // Three answers that do not confirm the reset: another code, the right number given as text,
    // and no code at all. Only the integer 32 counts.
    for (const QJsonObject &refusal : {QJsonObject{{"code", 1}}, QJsonObject{{"code", "32"}}, QJsonObject{}})
        cam.control->pushNotice("reset_resp", refusal);
    // Lets all three refusals be handled before the checks that nothing was removed.
    ASSERT_TRUE(roundTrip(entity));
    EXPECT_EQ(removed->count(), 0);
    EXPECT_TRUE(listed(cam.name));

    cam.control->pushNotice("reset_resp", {{"code", 32}});
    // The reset has to take effect in three places: the signal, the list of devices and the stored
    // row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed->count() == 1; }, kSettingsWaitMs));
    EXPECT_FALSE(listed(cam.name));
    EXPECT_TRUE(pravelo::storage::DeviceDao(database()).queryAll().empty());
}

TEST_F(CameraBench, SendsEachSettingUnchangedToTheCameraItIsMeantFor)
{
    makeService();
    NetCamera shown = startCamera(pravelo::test::cameraAddress(0), "S");
    NetCamera other = startCamera(pravelo::test::cameraAddress(1), "O");
    const EntityPtr shownEntity = connectNetwork(shown);
    const EntityPtr otherEntity = connectNetwork(other);
    ASSERT_TRUE(shownEntity && otherEntity);
    const QString fromId = fromIdSeenBy(shown);
    // Both cameras have just received their read-outs. The counts are taken here, before the first
    // attempt to send, so that attempt is covered as well.
    const qsizetype before = cameraCommands(shown).size();
    const qsizetype otherBefore = cameraCommands(other).size();

    // Nothing without a current camera.
    manager->sendSetting(6030, {{"state", 1}});
    // Checked after the round trip below: without a current camera the request is dropped and its
    // callback is not run, not even with a failure.
    bool called = false;
    manager->setAccessPassword({{"needPassword", 0}, {"password", ""}}, [&](CameraAnswer) { called = true; });

    // Sent and expected from the same table, so each value must arrive with the same members and
    // in the same order as it was given.
    const std::vector<std::pair<QVMsgCode, QJsonObject>> settings{
        {6030, {{"state", 1}}},
        {6016, {{"value", 1}}},
        {6110, {{"metering", 2}}},
        {6017, {{"value", 4}}},
        {15003, {{"mode", 0}, {"ledIndex", 1}}},
        {11007, {{"action", 1}}},
    };
    // The other camera is made current on purpose: if the explicit form fell back to the current
    // one, the commands would turn up there.
    manager->setCurrentDevice(otherEntity);
    for (const auto &[code, value] : settings)
        manager->sendSetting(shownEntity, code, value); // the page's camera, not the current one
    ASSERT_TRUE(roundTrip(shownEntity));

    QList<QJsonObject> expected;
    for (const auto &[code, value] : settings)
        expected.append(command(fromId, code, value));
    // The list begins at `before`, so a setting that slipped out while no camera was current would
    // stand in front and fail the comparison.
    EXPECT_EQ(cameraCommands(shown).mid(before), expected);
    EXPECT_EQ(cameraCommands(other).size(), otherBefore);
    EXPECT_FALSE(called);
    // The settings reached the simulator's state too: action 1 from code 11007, metering 2 from
    // code 6110.
    EXPECT_EQ(shown.settings().powerButtonAction, 1);
    EXPECT_EQ(shown.settings().metering, 2);

    // The form without a camera follows the current one.
    manager->sendSetting(6054, {{"state", 0}});
    ASSERT_TRUE(roundTrip(otherEntity));
    // Exactly one command since the connection, built with the id this camera saw, which need not
    // be the one the first camera saw.
    EXPECT_EQ(cameraCommands(other).mid(otherBefore), QList<QJsonObject>{command(fromIdSeenBy(other), 6054, {{"state", 0}})});
}

TEST_F(CameraBench, PasswordAndStreamAddressReportOnlyACodeOf32AsSuccess)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "P");
    const EntityPtr entity = connectNetwork(cam);
    ASSERT_TRUE(entity);
    // The two calls below do not name a camera, so they go to the current one.
    manager->setCurrentDevice(entity);
    const QString secret = "Secret-Pass-771";
    auto &behaviour = cam.control->behaviour();

    // `script` changes the simulator before the two requests are sent. The changes build up from
    // case to case, so the order of the cases matters.
    struct Case {
        const char *name;
        std::function<void()> script;
        bool expected;
    };
    const std::vector<Case> cases{
        {"32", [&] {}, true},
        {"another code", [&] { behaviour.replyCodes["set_device_password"] = behaviour.replyCodes["set_open_stream_state"] = 7; }, false},
        {"no code", [&] {
             // Removes the codes left by the case before. Both replies then arrive without any
             // code, which must count as a failure and not as a confirmation.
             behaviour.replyCodes.clear();
             behaviour.omitMembers["set_device_password"] = behaviour.omitMembers["set_open_stream_state"] = {"code"};
         }, false},
    };
    // Placed before the first request, so the log is searched over all three cases, the refused
    // ones included.
    const LogMark mark;
    for (const Case &c : cases) {
        c.script();
        // An empty optional means no answer yet, which keeps a missing answer apart from a
        // refusal: the wait needs both to be filled, whatever they say.
        std::optional<CameraAnswer> password, address;
        manager->setAccessPassword({{"needPassword", 1}, {"password", secret}}, [&](CameraAnswer a) { password = a; });
        manager->setOpenStreamAddress(1, "rist://192.168.7.60:6200", [&](CameraAnswer a) { address = a; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return password && address; }, kSettingsWaitMs)) << c.name;
        EXPECT_EQ(*password == CameraAnswer::Confirmed, c.expected) << c.name;
        EXPECT_EQ(*address == CameraAnswer::Confirmed, c.expected) << c.name;
    }
    // The commands must be right on the wire as well. All three cases send the same one, so the
    // first is enough.
    const QJsonObject sent = cam.control->receivedNamed("set_device_password").first();
    EXPECT_EQ(sent, command(fromIdSeenBy(cam), 11006, {{"needPassword", 1}, {"password", secret}}));
    EXPECT_EQ(cam.control->receivedNamed("set_open_stream_state").first(),
              command(fromIdSeenBy(cam), 11023, {{"openStreamState", 1}, {"openStreamAddress", "rist://192.168.7.60:6200"}}));
    // The camera must receive the password in full, but it must not appear in the log, whether the
    // change was confirmed or refused.
    EXPECT_FALSE(mark.text().contains(secret));
}

// The camera peer acts on the basic and about pages' commands, and its reply script refuses them.
TEST_F(CameraBench, CameraPeerKeepsThePasswordFormatsRestartsAndResets)
{
    makeService();
    NetCamera cam = startCamera(pravelo::test::cameraAddress(0), "0");
    const EntityPtr camera = connectNetwork(cam);
    ASSERT_TRUE(camera);
    // Turns a request with a callback into a plain yes or no, so the steps below run strictly one
    // after another. No answer in time fails the test and counts as no.
    const auto answer = [&](QVMsgCode code, const QJsonObject &value) {
        // Shared with the callback, because an answer may still come after the wait has given up
        // and this frame is gone. A captured local would then be written to after its end.
        auto result = std::make_shared<std::optional<bool>>();
        manager->request(camera, code, value, [result](CameraAnswer a) { *result = a == CameraAnswer::Confirmed; });
        EXPECT_TRUE(QTest::qWaitFor([result] { return result->has_value(); }, kSettingsWaitMs)) << code;
        return result->value_or(false);
    };
    EXPECT_TRUE(answer(11006, {{"needPassword", 1}, {"password", "new-secret-1"}}));
    EXPECT_EQ(cam.control->state().accessPassword, std::optional<QString>("new-secret-1"));
    // Switching the password off stores an empty text. The optional keeps that apart from a camera
    // that was given no password at all.
    EXPECT_TRUE(answer(11006, {{"needPassword", 0}, {"password", ""}}));
    EXPECT_EQ(cam.control->state().accessPassword, std::optional<QString>(""));

    // A refused command must leave the state alone, so cardFormatted is checked after the refusal
    // and again after the accepted request.
    cam.control->behaviour().replyScript["format_sd_card"] = pravelo::camsim::ReplyMode::Refuse;
    EXPECT_FALSE(answer(11009, {}));
    EXPECT_FALSE(cam.control->state().cardFormatted);
    cam.control->behaviour().replyScript.remove("format_sd_card");
    EXPECT_TRUE(answer(11009, {}));
    EXPECT_TRUE(cam.control->state().cardFormatted);

    // Moved away from the default first, so that the reset has something to undo.
    cam.settings().mic = 2;
    EXPECT_TRUE(answer(2020, {}));
    EXPECT_EQ(cam.control->state().resets, 1);
    // Compared with a newly built CameraSettings, so the check follows the simulator's defaults if
    // they change.
    EXPECT_EQ(cam.control->state().settings.mic, pravelo::camsim::CameraSettings{}.mic);

    // Created before the request, because the connection may close right after the reply, and a
    // spy set up later would miss the signal.
    QSignalSpy closed(cam.control.get(), &pravelo::camsim::ControlServer::clientDisconnected);
    // The restart must be confirmed first and close the connection afterwards; the other way
    // round, the reply would be lost and answer() would return false.
    EXPECT_TRUE(answer(11014, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.count() >= 1; }, kSettingsWaitMs)) << "a restart closes";
}

} // namespace
} // namespace camtest
