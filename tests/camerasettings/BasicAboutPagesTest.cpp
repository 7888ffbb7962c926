// The basic and about pages of a camera's settings against tools/camera-sim over the real
// connected-device service: the password dialog and the SecretStore, formatting with the stops it
// needs first, and the busy questions, stops and outcomes of reset, restart and removal. The
// camera's state afterwards and the exact commands it received are asserted.

#include "PageBench.h"

#include "camerasettings/CameraSettingAboutView.h"
#include "camerasettings/CameraSettingBaseView.h"
#include "camerasettings/SettingTimes.h"
#include "platform/SecretStore.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/PasswordTextField.h"

#include <QLabel>
#include <QLineEdit>

namespace camtest {
namespace {

using namespace pravelo::camerasettings;
using pravelo::camsim::ReplyMode;
using pravelo::uikit::AlertView;
using pravelo::uikit::localized;

// Fixture for both pages. It shortens the page delays so the tests wait milliseconds, and adds
// helpers to confirm a question, to list the commands the camera received and to look for a toast.
class BasicAboutPagesTest : public PageBench {
protected:
    void SetUp() override
    {
        PageBench::SetUp();
        // cameraSettingTimes() hands out shared state, so these values hold for pages built from
        // here on. The two reconnect delays differ, 50 ms without a stop and 100 ms after one, as
        // do the paths that use them.
        cameraSettingTimes().reconnectNotice = std::chrono::milliseconds(50);
        cameraSettingTimes().reconnectNoticeAfterStop = std::chrono::milliseconds(100);
        cameraSettingTimes().removeAfterStop = std::chrono::milliseconds(100);
    }
    void TearDown() override
    {
        // Puts the default delays back, because the shortened ones would otherwise stay in force
        // for later tests in the same process.
        cameraSettingTimes() = CameraSettingTimes{};
        PageBench::TearDown();
    }

    // Presses the confirm button of a question returned by one of the page's tapped methods. A
    // null sheet is reported as a failure instead of crashing, but the assertion leaves only this
    // helper: the calling test runs on.
    static void confirm(AlertView *sheet)
    {
        ASSERT_TRUE(sheet);
        tap(sheet->confirmBtn());
    }

    // The names of the camera commands received since `from`.
    static QStringList commandsSince(NetCamera &cam, qsizetype from)
    {
        // `from` is an earlier size of cameraCommands(), so it counts type 6 messages only. With
        // from = 3 and five commands received, the names at indexes 3 and 4 are returned. The type
        // 2 messages of roundTrip() do not appear and cannot disturb the count.
        QStringList names;
        for (const QJsonObject &m : cameraCommands(cam).mid(from))
            names << m["head"].toObject()["msg"].toString();
        return names;
    }

    // Compares with the text in the current language, so a toast raised before a language change
    // would not be found after it.
    bool toastShown(const char *key) { return toastsShown(main_.get()).contains(localized(key)); }
    bool waitForToast(const char *key)
    {
        // qWaitFor keeps the event loop running while it polls, which lets the camera's answer
        // arrive and the toast appear.
        return QTest::qWaitFor([&] { return toastShown(key); }, kSettingsWaitMs);
    }
};

// ------------------------------------------------------------------------------------- password

TEST_F(BasicAboutPagesTest, PasswordIsSetAndRemovedOnlyWithTheCamerasConfirmation)
{
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    // Started before any password is typed, because the log is searched for the secret at the end
    // of the test.
    const LogMark log;
    auto page = show(std::make_unique<CameraSettingBaseView>(*manager, camera));
    EXPECT_EQ(page->rows()[0]->rightBtn()->title(), camera->deviceShortName());
    EXPECT_FALSE(page->passwordSwitch()->isSelected);
    saveForReview(*page, "basic-page-network");

    // With the switch off, a tap opens the dialog and returns it. With the switch on, as further
    // down, it returns null and asks the camera to remove the password.
    AlertView *dialog = page->passwordTapped();
    ASSERT_TRUE(dialog);
    saveForReview(*main_, "password-dialog");
    const auto fields = dialog->contentView()->findChildren<pravelo::uikit::PasswordTextField *>();
    ASSERT_EQ(fields.size(), 2);
    // Clears first so that each call replaces the text. Key clicks take the path of real typing:
    // QLineEdit emits textEdited for them but not for setText.
    const auto type = [](pravelo::uikit::PasswordTextField *field, const QString &text) {
        field->secureTextfield()->clear();
        QTest::keyClicks(field->secureTextfield(), text);
    };
    // The second field is long enough with 12 characters, so the short first field alone must keep
    // the button off.
    type(fields[0], "1234567");
    type(fields[1], "123456789012");
    EXPECT_FALSE(dialog->confirmBtn()->isEnabled()) << "7 characters are too few";
    type(fields[0], "12345678");
    EXPECT_TRUE(dialog->confirmBtn()->isEnabled()) << "8 in both, even when they differ";
    // 50 characters are typed and 40 are kept, so the upper limit cuts the input instead of
    // refusing it.
    type(fields[1], QString(50, 'x'));
    EXPECT_EQ(fields[1]->textFieldStringValue().size(), 40);

    // The fields now hold 12345678 and forty times x. Both lengths are allowed, so the difference
    // comes out at confirmation, and the dialog stays open for a correction.
    tap(dialog->confirmBtn());
    EXPECT_TRUE(waitForToast("basePswNoMatch"));
    EXPECT_FALSE(dialog->isDismissed());

    // Refused: told, the dialog stays, nothing is kept.
    const QString secret = "Studio-Secret-77";
    type(fields[0], secret);
    type(fields[1], secret);
    // The script is keyed by command name and stays in force until it is removed, so further tries
    // would be refused as well.
    cam.control->behaviour().replyScript["set_device_password"] = ReplyMode::Refuse;
    tap(dialog->confirmBtn());
    EXPECT_TRUE(toldAndClosed(refusedBy(camera))) << alertsShown().join('|').toStdString();
    EXPECT_FALSE(dialog->isDismissed());
    EXPECT_FALSE(page->passwordSwitch()->isSelected);

    // The same dialog is confirmed again without retyping. The camera ending up with `secret`
    // shows that the refusal left both fields as they were.
    cam.control->behaviour().replyScript.remove("set_device_password");
    tap(dialog->confirmBtn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->passwordSwitch()->isSelected; }, kSettingsWaitMs));
    // The result is checked in three places: the simulated camera's own state, the studio's model
    // of the camera, and the stored secret further down.
    EXPECT_EQ(cam.control->state().accessPassword, std::optional<QString>(secret));
    EXPECT_EQ(camera->baseInfo().needPassword, 1);
    EXPECT_TRUE(dialog->isDismissed());
    const QString key = QVTcpDevice::accessPasswordKey(camera->deviceName());
    // A new store is made for each poll, so the value cannot come from something the bench's own
    // store object holds in memory. The wait allows for a write that ends after the switch has
    // turned.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pravelo::platform::SecretStore fresh;
        return fresh.readSync(key).value == secret;
    }, kSettingsWaitMs)) << "read back through a new store";

    // Off, refused: the switch goes back on and the secret stays.
    cam.control->behaviour().replyScript["set_device_password"] = ReplyMode::Refuse;
    EXPECT_EQ(page->passwordTapped(), nullptr);
    // Checked before the event loop is waited on, so this is the page's immediate reaction. The
    // refusal is handled during the wait below and turns the switch on again.
    EXPECT_FALSE(page->passwordSwitch()->isSelected) << "off at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->passwordSwitch()->isSelected; }, kSettingsWaitMs));
    EXPECT_EQ(camera->baseInfo().needPassword, 1);

    // Off, confirmed: the camera has no password and the secret is gone.
    cam.control->behaviour().replyScript.remove("set_device_password");
    page->passwordTapped();
    // Waits on the model and not on the switch: the switch goes off at the tap, before the camera
    // has answered, and would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return camera->baseInfo().needPassword == 0; }, kSettingsWaitMs));
    EXPECT_EQ(cam.control->state().accessPassword, std::optional<QString>(""));
    // The earlier tries sent the same command, refused ones included, so the last one received is
    // the confirmed removal.
    EXPECT_EQ(valuesOf(cam.control->receivedNamed("set_device_password").last()),
              (QJsonObject{{"needPassword", 0}, {"password", ""}}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        pravelo::platform::SecretStore fresh;
        return fresh.readSync(key).status != pravelo::platform::SecretStatus::Ok;
    }, kSettingsWaitMs));
    EXPECT_FALSE(log.text().contains(secret)) << "no log line carries the password";
    EXPECT_FALSE(settings().store().contains(key)) << "never in the settings file";
}

// A command the camera refuses or leaves unanswered is told naming the camera, in the interface's
// language, and the control shows what the camera still has.
TEST_F(BasicAboutPagesTest, ARefusedOrSilentCommandIsToldNamingTheCameraAndTheSwitchComesBack)
{
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    // The callback writes to this local by reference, so the test waits for the answer before it
    // goes on.
    std::optional<CameraAnswer> set;
    manager->setAccessPassword(camera, {{"needPassword", 1}, {"password", "Studio-Secret-12"}},
                               [&](CameraAnswer answer) { set = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return set.has_value(); }, kSettingsWaitMs));
    ASSERT_EQ(*set, CameraAnswer::Confirmed);
    // Set by hand so that the pages opened in the loop start with their switch on, and a tap means
    // removal.
    camera->baseInfo().needPassword = 1;

    // A manager that waits briefly, for the silent camera.
    CameraSettingManager::Environment brief;
    // This manager shares the service and the secrets with the bench's one but does not observe
    // the service. Its 300 ms limit replaces the default, so the unanswered command fails soon.
    brief.service = service.get();
    brief.secrets = &secrets();
    brief.answerLimit = 300ms;
    CameraSettingManager impatient(brief);

    // `through` selects the manager whose answer limit applies. Title and advice are written out
    // instead of looked up with localized(), so a wrong translation fails the test too.
    struct Case {
        const char *language;
        ReplyMode mode;
        CameraSettingManager *through;
        const char *title;  // %1: the camera's name
        const char *advice;
    };
    const Case cases[] = {
        {"en", ReplyMode::Refuse, manager.get(), "Operation failed: %1 refused it",
         "The camera kept its previous state. Wait until it has finished recording, streaming or updating, then try again."},
        {"en", ReplyMode::Silent, &impatient, "Operation failed: %1 did not answer",
         "The camera may not have done it. Check that it is on and on the same network as this computer, then try again."},
        {"ja", ReplyMode::Refuse, manager.get(), "操作に失敗しました：%1 に拒否されました",
         "カメラは以前の状態のままです。録画、配信、アップデートが終わってから、もう一度お試しください。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.mode == ReplyMode::Silent ? " silent" : " refused"));
        // The language is shared by the whole interface and is set before the page is built, so
        // that the page and its alert both use it.
        pravelo::uikit::Localization::shared().setCurrentLanguage(QString::fromLatin1(c.language));
        cam.control->behaviour().replyScript["set_device_password"] = c.mode;
        auto page = show(std::make_unique<CameraSettingBaseView>(*c.through, camera));
        ASSERT_TRUE(page->passwordSwitch()->isSelected);
        EXPECT_EQ(page->passwordTapped(), nullptr);
        EXPECT_FALSE(page->passwordSwitch()->isSelected) << "off at once";

        const QString title = QString::fromUtf8(c.title).arg(camera->deviceShortName());
        AlertView *alert = nullptr;
        // Alerts that are hidden or already dismissed are skipped, so one left from an earlier
        // case cannot be taken for this one. The full title with the camera's name must match.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (AlertView *open : main_->findChildren<AlertView *>())
                if (open->isVisible() && !open->isDismissed() && open->titleLabel()->text() == title)
                    alert = open;
            return alert != nullptr;
        }, kSettingsWaitMs)) << alertsShown().join('|').toStdString();
        EXPECT_EQ(alert->messageLabel()->text(), QString::fromUtf8(c.advice));
        // The mode's number keeps the two English cases in separate pictures.
        saveForReview(*main_, QStringLiteral("camera-failure-%1-%2").arg(c.language).arg(static_cast<int>(c.mode)));
        EXPECT_TRUE(page->passwordSwitch()->isSelected) << "back to what the camera has";
        EXPECT_EQ(camera->baseInfo().needPassword, 1);
        // The password is still the one set at the start, so neither the refused nor the
        // unanswered removal took effect on the camera.
        EXPECT_EQ(cam.control->state().accessPassword, std::optional<QString>("Studio-Secret-12"));
        // Closed before the next case, which opens its own page and searches the same window for
        // its alert.
        alert->dismiss();
        settleEvents();
    }
}

// --------------------------------------------------------------------------------------- format

TEST_F(BasicAboutPagesTest, FormatStopsWhatTheCardIsUsedForFirstAndOnlyWhenThatIsConfirmed)
{
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    // A reference into the live model. Writing to it puts the camera into a state, such as
    // recording, without sending a command.
    QVDeviceBaseInfo &info = camera->baseInfo();
    auto page = show(std::make_unique<CameraSettingBaseView>(*manager, camera));

    // Recording to the card: 12004 {"state":0} first; refused, nothing is formatted.
    info.setRecordState(1);
    cam.control->behaviour().replyScript["set_sd_record_state"] = ReplyMode::Refuse;
    qsizetype from = cameraCommands(cam).size();
    AlertView *sheet = page->formatTapped();
    ASSERT_TRUE(sheet);
    // The wording depends on the card's use: this text while recording, and camSetFormatAsk when
    // the camera is idle, as in the loop below.
    EXPECT_EQ(sheet->messageLabel()->text(), localized("camSetFormatAskInfo"));
    confirm(sheet);
    EXPECT_TRUE(toldAndClosed(refusedBy(camera)));
    // A format command sent by mistake after the refusal would reach the camera ahead of this
    // round trip, so the list checked next would contain it.
    ASSERT_TRUE(roundTrip(camera));
    EXPECT_EQ(commandsSince(cam, from), QStringList{"set_sd_record_state"});
    EXPECT_EQ(info.recordState(), 1) << "the model changes only with the camera's word";

    cam.control->behaviour().replyScript.remove("set_sd_record_state");
    // The mark is taken again, so the refused try is left out and index `from` is the first
    // command of this try.
    from = cameraCommands(cam).size();
    confirm(page->formatTapped());
    ASSERT_TRUE(waitForToast("baseActionSuccessed"));
    EXPECT_EQ(commandsSince(cam, from), (QStringList{"set_sd_record_state", "format_sd_card"}));
    EXPECT_EQ(valuesOf(cameraCommands(cam)[from]), (QJsonObject{{"state", 0}}));
    // Both model values follow the confirmed answers: recording ended with the first command, and
    // the used space fell to 0 with the format.
    EXPECT_EQ(info.recordState(), 0);
    EXPECT_EQ(info.usedSpace, 0);
    EXPECT_TRUE(cam.control->state().cardFormatted);

    // Streaming by itself: 11029 first, then 11009 without values.
    info.setDeviceLiving(true);
    from = cameraCommands(cam).size();
    confirm(page->formatTapped());
    // Two commands are expected because the recording has already ended: one stop for the stream,
    // then the format.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commandsSince(cam, from).size() == 2; }, kSettingsWaitMs));
    EXPECT_EQ(commandsSince(cam, from), (QStringList{"stop_device_direct_live", "format_sd_card"}));
    EXPECT_EQ(valuesOf(cameraCommands(cam)[from + 1]), QJsonObject{});
    // The wait above ends when the command arrives, not when it is answered. Without this, a late
    // success could reset the used space after the loop below has set it to 5.
    ASSERT_TRUE(roundTrip(camera)); // the format's answer is handled
    EXPECT_FALSE(info.deviceLiving());

    // A refused format, and one whose answer has no code: failed.
    for (const bool noCode : {false, true}) {
        // Both scripts are emptied on each pass, so exactly one kind of failure is active at a
        // time.
        cam.control->behaviour().replyScript.clear();
        cam.control->behaviour().omitMembers.clear();
        if (noCode)
            cam.control->behaviour().omitMembers["format_sd_card"] = QStringList{"code"};
        else
            cam.control->behaviour().replyScript["format_sd_card"] = ReplyMode::Refuse;
        // A successful format sets this to 0, so a value of 5 makes a wrongly accepted answer
        // visible.
        info.setUsedSpace(5);
        sheet = page->formatTapped();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->messageLabel()->text(), localized("camSetFormatAsk"));
        confirm(sheet);
        ASSERT_TRUE(roundTrip(camera));
        EXPECT_TRUE(toldAndClosed(refusedBy(camera)));
        EXPECT_EQ(info.usedSpace, 5);
    }

    // No card: said, nothing sent.
    info.totalSpace = 0;
    // A total space of 0 counts as no card. The round trip below gives a stray command time to
    // arrive before the list is found empty.
    from = cameraCommands(cam).size();
    EXPECT_EQ(page->formatTapped(), nullptr);
    EXPECT_TRUE(waitForToast("camSetFormatNoDetected"));
    ASSERT_TRUE(roundTrip(camera));
    EXPECT_TRUE(commandsSince(cam, from).isEmpty());
}

TEST_F(BasicAboutPagesTest, UsbCameraCanOnlyBeRemoved)
{
    // connectUsb() builds its own service with the USB manager, plugs in the simulated camera and
    // returns null if it is not found in time.
    const EntityPtr camera = connectUsb();
    ASSERT_TRUE(camera);
    CameraSettingBaseView basic(*manager, camera);
    EXPECT_FALSE(basic.formatButton()->isEnabled());
    EXPECT_FALSE(basic.passwordSwitch()->isEnabled());
    EXPECT_EQ(basic.rows()[0]->rightBtn()->title(), camera->deviceShortName());
    // The tapped methods are called directly, past the disabled controls, and must refuse by
    // themselves. The same holds for reset and restart on the about page.
    EXPECT_EQ(basic.formatTapped(), nullptr);
    EXPECT_EQ(basic.passwordTapped(), nullptr);
    saveForReview(basic, "basic-page-usb");

    auto about = show(std::make_unique<CameraSettingAboutView>(*manager, camera));
    saveForReview(*about, "about-page-usb");
    EXPECT_FALSE(about->resetCell()->rowEnabled());
    EXPECT_FALSE(about->rebootBtn()->isEnabled());
    EXPECT_EQ(about->resetTapped(), nullptr);
    EXPECT_EQ(about->rebootTapped(), nullptr);
    // Removal is the one action left for a USB camera. The list is polled because the camera may
    // leave it after the confirmation returns.
    confirm(about->deleteTapped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->connectedDevices().empty(); }, kSettingsWaitMs));
}

// ------------------------------------------------------------------------------------ about

TEST_F(BasicAboutPagesTest, AboutPageAsksMoreAndStopsTheStudioOnlyForItsOnlyBusyCamera)
{
    // The second camera is connected much later: the questions and stops depend on whether the
    // camera is the only one connected.
    NetCamera camA, camB;
    const EntityPtr a = connectSim(camA, 0);
    ASSERT_TRUE(a);
    // Reads a question and dismisses it unconfirmed, so one page can be asked repeatedly without a
    // command being sent. A null sheet gives an empty text, which fails the comparison instead of
    // crashing.
    const auto message = [](AlertView *sheet) {
        const QString text = sheet ? sheet->messageLabel()->text() : QString();
        if (sheet)
            sheet->dismiss();
        return text;
    };
    {
        auto page = show(std::make_unique<CameraSettingAboutView>(*manager, a));
        EXPECT_EQ(page->rows()[2]->rightBtn()->title(), a->baseInfo().version);
        EXPECT_EQ(page->rows()[3]->rightBtn()->title(), QStringLiteral("SN20240001"));
        // The camera tells no Bluetooth and Wi-Fi addresses: they show as unknown, not as the
        // info's stand-in texts.
        EXPECT_EQ(page->rows()[0]->rightBtn()->title(), QStringLiteral("-"));
        EXPECT_EQ(page->rows()[1]->rightBtn()->title(), QStringLiteral("-"));
        saveForReview(*page, "about-page-network");
        // The only camera streams by itself: reset and restart warn more, removal does not.
        a->baseInfo().setDeviceLiving(true);
        EXPECT_EQ(message(page->resetTapped()), localized("camSetResetToFactoryInfo"));
        EXPECT_EQ(message(page->rebootTapped()), localized("camSetRestartAskInfo"));
        EXPECT_EQ(message(page->deleteTapped()), localized("camSetDeleteAsk"));
        a->baseInfo().setDeviceLiving(false);
        // The same page now asks the plain question, so the wording is chosen at the tap and not
        // when the page is built.
        EXPECT_EQ(message(page->rebootTapped()), localized("camSetRestartAsk"));
    }

    // The studio records with this one camera: restart warns, stops both, and the camera list
    // hears of the reconnection after the longer delay.
    recording = true;
    // Both spies exist before the restart is confirmed, so a notice or a disconnection that comes
    // early is still counted.
    QSignalSpy reconnect(service.get(), &QVConnectedService::connectedServiceDeviceBeginReconnectNotification);
    QSignalSpy closed(camA.control.get(), &pravelo::camsim::ControlServer::clientDisconnected);
    {
        auto page = show(std::make_unique<CameraSettingAboutView>(*manager, a));
        AlertView *sheet = page->rebootTapped();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->messageLabel()->text(), localized("camSetRestartAskInfo"));
        confirm(sheet);
        // Only `recording` was set, yet both stops are called, once each. They are checked without
        // waiting, so they happen before confirm() returns.
        EXPECT_EQ(stopLivingCalls, 1);
        EXPECT_EQ(stopRecordingCalls, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reconnect.count() == 1; }, kSettingsWaitMs));
        EXPECT_EQ(reconnect.first().first().value<QVDeviceEntity *>(), a.get());
        EXPECT_EQ(camA.control->receivedNamed("reboot").size(), 1);
        EXPECT_EQ(valuesOf(camA.control->receivedNamed("reboot").first()), QJsonObject{});
    }
    // The old connection must have closed at the camera before the reconnection, so that the new
    // one does not overlap it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.count() >= 1; }, kSettingsWaitMs));
    a->reconnect(); // as the camera list does on the notice
    // The count is 2 because the first connection's read-out is already in the camera's record.
    // Waiting for 1 would end at once and prove nothing about the reconnection.
    ASSERT_TRUE(waitForReadOut(camA, a, 2)) << "the camera comes back";

    // A refused restart keeps the camera connected and says so.
    {
        camA.control->behaviour().replyScript["reboot"] = ReplyMode::Refuse;
        auto page = show(std::make_unique<CameraSettingAboutView>(*manager, a));
        confirm(page->rebootTapped());
        // The camera records refused commands too: the first reboot is the confirmed one above,
        // the second is this try.
        ASSERT_TRUE(QTest::qWaitFor([&] { return camA.control->receivedNamed("reboot").size() == 2; }, kSettingsWaitMs));
        ASSERT_TRUE(roundTrip(a));
        EXPECT_TRUE(toldAndClosed(refusedBy(a)));
        // Still the one notice from the confirmed restart, so the refusal did not announce another
        // reconnection.
        EXPECT_EQ(reconnect.count(), 1);
        EXPECT_NE(listed(camA.name), nullptr);
    }

    // Two cameras and the studio live: plain questions, nothing stopped.
    const EntityPtr b = connectSim(camB, 1);
    ASSERT_TRUE(b);
    living = true;
    // The restart above left both counters at 1. From 0, the checks below see only the stops of
    // the reset and the removal.
    stopLivingCalls = stopRecordingCalls = 0;
    {
        auto page = show(std::make_unique<CameraSettingAboutView>(*manager, b));
        // The studio is live, but with two cameras connected this one is not its only camera, so
        // the plain question is asked.
        EXPECT_EQ(message(page->rebootTapped()), localized("camSetRestartAsk"));
        // A refused reset keeps the camera; a confirmed one forgets it.
        camB.control->behaviour().replyScript["reset"] = ReplyMode::Refuse;
        confirm(page->resetTapped());
        // First the command's arrival, then a round trip for its answer. Checking the list earlier
        // could pass before the refusal was handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !camB.control->receivedNamed("reset").isEmpty(); }, kSettingsWaitMs));
        ASSERT_TRUE(roundTrip(b));
        EXPECT_TRUE(toldAndClosed(refusedBy(b)));
        EXPECT_NE(listed(camB.name), nullptr);
        camB.control->behaviour().replyScript.remove("reset");
        AlertView *sheet = page->resetTapped();
        EXPECT_EQ(sheet->messageLabel()->text(), localized("camSetResetToFactoryTip"));
        confirm(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(camB.name) == nullptr; }, kSettingsWaitMs));
        // Two resets were received and one was carried out, since the refused one does not count.
        EXPECT_EQ(camB.control->state().resets, 1);
        EXPECT_EQ(stopLivingCalls, 0);
        EXPECT_EQ(stopRecordingCalls, 0);
    }

    // One camera again, the studio live: removal warns, stops, and removes after its delay.
    {
        // `living` is still true because the reset stopped nothing. With the second camera
        // forgotten, this one is the only camera again and the warning returns.
        auto page = show(std::make_unique<CameraSettingAboutView>(*manager, a));
        AlertView *sheet = page->deleteTapped();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->messageLabel()->text(), localized("camSetDeleteAskInfo"));
        confirm(sheet);
        EXPECT_EQ(stopLivingCalls, 1);
        // The stop happens within the confirmation, while the removal waits for removeAfterStop,
        // 100 ms here. The camera is therefore still listed at this point.
        EXPECT_NE(listed(camA.name), nullptr) << "not at once";
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed(camA.name) == nullptr; }, kSettingsWaitMs));
        // The page's camera has left: its actions are off.
        EXPECT_FALSE(page->deleteBtn()->isEnabled());
    }
}

} // namespace
} // namespace camtest
