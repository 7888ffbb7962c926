// The camera dialogs as the assist panel's rows open them: the seven-tab settings dialog, the
// image dialog and the microphone list with its pairing page, for network cameras played by
// tools/camera-sim and a USB camera over the Tk5 peer. Asserted: the tabs and which can be chosen,
// each dialog's camera, the list's marker as the camera reports its source, the exact pairing
// command and what the user is told. With PRAVELO_SCREENSHOT_DIR set, each dialog is saved there.

#include "PageBench.h"

#include "camerasettings/CameraImageSetView.h"
#include "camerasettings/CameraMicListView.h"
#include "camerasettings/CameraMicSetView.h"
#include "camerasettings/CameraSettingBaseView.h"
#include "camerasettings/CameraSettingController.h"
#include "camerasettings/CameraSettingStatusView.h"
#include "camerasettings/SettingTimes.h"

#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/SettingView.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace camtest {
namespace {

using namespace pravelo::camerasettings;
using pravelo::uikit::AlertView;
using pravelo::uikit::localized;
using pravelo::uikit::SettingView;

// The controls of a page that the page's own area would cut: visible buttons, sliders and fields
// reaching past its edges.
QStringList partsOutside(const QWidget *page)
{
    QStringList outside;
    for (const QWidget *part : page->findChildren<QWidget *>()) {
        const bool control = qobject_cast<const QAbstractButton *>(part) ||
                             qobject_cast<const QAbstractSlider *>(part) || qobject_cast<const QLineEdit *>(part);
        // isVisibleTo asks whether the part would show if the page did, so the result doesn't
        // depend on the page being on screen. Parts without a size cover nothing and are passed
        // over.
        if (!control || !part->isVisibleTo(page) || part->size().isEmpty())
            continue;
        // The part may sit several parents deep, so its corner is mapped to the page's coordinates
        // first. On a page 300 wide, a button at x 250 that is 60 wide ends at 310 and is listed;
        // one ending exactly at 300 still fits.
        const QRect area(part->mapTo(page, QPoint(0, 0)), part->size());
        if (!page->rect().contains(area))
            outside << QStringLiteral("%1 at %2,%3 %4x%5")
                           .arg(QString::fromLatin1(part->metaObject()->className()))
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height());
    }
    return outside;
}

// Gives null both for a null dialog and for one whose content is of another type, so a single
// ASSERT_TRUE on the result covers a dialog that failed to open and one that opened the wrong
// page.
template <class T>
T *contentOf(AlertView *dialog)
{
    return dialog ? qobject_cast<T *>(dialog->contentView()) : nullptr;
}

// Adds to PageBench what tests of whole dialogs need: saving and closing them, reading the loading
// indicator, and putting the shared time-outs back after each test.
class CameraDialogsTest : public PageBench {
protected:
    void TearDown() override
    {
        // cameraSettingTimes() hands out one shared object, and some tests shorten its pairTimeout
        // to 300 ms. Without this reset the short time would carry over into whichever test runs
        // next in the process.
        cameraSettingTimes() = CameraSettingTimes{};
        PageBench::TearDown();
    }

    // Saves the dialog's whole window for review.
    static void saveDialog(AlertView *dialog, const QString &name)
    {
        settleEvents();
        QWidget *window = dialog->backWindow() ? dialog->backWindow() : dialog;
        saveForReview(*window, name);
    }

    static void close(AlertView *dialog)
    {
        // Events run after the dismissal, so what it leaves to the event loop is finished before
        // the caller goes on to its next check or dialog.
        dialog->dismiss();
        settleEvents();
    }

    // Whether the loading indicator is up over the dialog's window (not on its way out, which
    // drops its time-out).
    static bool loadingShown(AlertView *dialog)
    {
        // The indicator is looked up in the content view of the dialog's own window, so one shown
        // over another window is not counted. No indicator at all gives false.
        const auto *view = pravelo::uikit::activityView(pravelo::uikit::ViewUtility::contentView(dialog->backWindow()));
        return view && !view->isHiding();
    }
};

// -------------------------------------------------------------------------------- the window

TEST_F(CameraDialogsTest, SettingsDialogHasSevenTabsAndEachOpeningShowsItsOwnCamera)
{
    NetCamera camA, camB;
    const EntityPtr a = connectSim(camA, 0);
    const EntityPtr b = connectSim(camB, 1);
    ASSERT_TRUE(a && b);

    manager->setCurrentDevice(a);
    AlertView *dialogA = CameraSettingController::showCameraSettings(*manager);
    auto *viewA = contentOf<SettingView>(dialogA);
    ASSERT_TRUE(viewA);
    EXPECT_EQ(dialogA->titleLabel()->text(), localized("camCameraSet"));
    EXPECT_EQ(dialogA->titleType, pravelo::uikit::AlertViewTitleType::closeButtonTitle);
    EXPECT_EQ(dialogA->buttonType, pravelo::uikit::AlertViewButtonType::noButton);
    // The keys stand in tab order; the tab numbers used in this test and in the USB test below are
    // positions in this list.
    const QStringList keys{"camSetState",  "camSetBasic",         "camSetButton", "camSetLights",
                           "camSetPower",  "camSetStreamAddress", "camSetAbout"};
    QStringList titles;
    for (const QString &key : keys)
        titles << localized(key);
    EXPECT_EQ(viewA->itemTitles(), titles);
    EXPECT_EQ(viewA->itemImages().first(), "camera_set_state");
    EXPECT_EQ(viewA->itemSelImages().last(), "camera_set_about_sel");
    for (const QString &image : viewA->itemImages() + viewA->itemSelImages())
        EXPECT_FALSE(pravelo::uikit::appImage(image).isNull()) << image.toStdString();
    EXPECT_EQ(viewA->currentIndex(), 0);
    EXPECT_TRUE(qobject_cast<CameraSettingStatusView *>(viewA->contentView()));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(viewA->itemButton(i)->isEnabled()) << "a network camera can use tab " << i;
    saveDialog(dialogA, "camera-settings-network");
    // Every page fits the area right of the menu.
    for (int i = 0; i < 7; ++i) {
        viewA->itemButton(i)->click();
        settleEvents();
        QWidget *page = viewA->contentView();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->width(), pravelo::uikit::BaseSettingView::pageWidth - SettingView::itemWidth);
        // Comparing the joined list with an empty text, instead of counting, makes a failure print
        // the class, position and size of each control that is cut off.
        EXPECT_EQ(partsOutside(page).join(QStringLiteral("; ")).toStdString(), "") << "tab " << i;
        saveDialog(dialogA, QStringLiteral("camera-settings-tab-%1").arg(i));
    }
    viewA->itemButton(0)->click();

    // B becomes current while A's dialog is open: a new opening is B's, A's stays A's.
    manager->setCurrentDevice(b);
    AlertView *dialogB = CameraSettingController::showCameraSettings(*manager);
    auto *viewB = contentOf<SettingView>(dialogB);
    ASSERT_TRUE(viewB);
    // Reads the camera's name from the first row of the second page, which exists in
    // contentViews() even while another tab is shown. The cast is not checked, so that page has to
    // stay a CameraSettingBaseView with at least one row.
    const auto nameShown = [](SettingView *view) {
        return qobject_cast<CameraSettingBaseView *>(view->contentViews()[1])->rows()[0]->rightBtn()->title();
    };
    EXPECT_EQ(nameShown(viewA), a->deviceShortName());
    EXPECT_EQ(nameShown(viewB), b->deviceShortName());
    // The two checks above prove something only if the names differ; with equal names a dialog
    // showing the wrong camera would pass.
    EXPECT_NE(a->deviceShortName(), b->deviceShortName());

    // The image dialog of the current camera.
    AlertView *image = CameraSettingController::showImageSettings(*manager);
    ASSERT_TRUE(contentOf<CameraImageSetView>(image));
    EXPECT_EQ(image->titleLabel()->text(), localized("camImageSet"));
    saveDialog(image, "camera-image-dialog");
    close(image);
    close(dialogB);
    close(dialogA);
}

TEST_F(CameraDialogsTest, UsbCameraCannotChooseTheTabsThatNeedTheControlConnection)
{
    const EntityPtr camera = connectUsb();
    ASSERT_TRUE(camera);
    manager->setCurrentDevice(camera);
    AlertView *dialog = CameraSettingController::showCameraSettings(*manager);
    auto *view = contentOf<SettingView>(dialog);
    ASSERT_TRUE(view);
    // In tab order the ones left on are state, basic, lights and about; button (2), power (4) and
    // stream address (5) are off.
    const QList<bool> enabled{true, true, false, true, false, false, true};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(view->itemButton(i)->isEnabled(), enabled[i]) << "tab " << i;
    tap(view->itemButton(2));
    EXPECT_EQ(view->contentView(), view->contentViews()[0]) << "a disabled tab cannot be chosen";
    // The same tap on an enabled tab does change the page, which shows that the tap before it was
    // refused and did not simply miss.
    tap(view->itemButton(1));
    EXPECT_EQ(view->contentView(), view->contentViews()[1]);
    saveDialog(dialog, "camera-settings-usb");
    close(dialog);
}

TEST_F(CameraDialogsTest, WithoutACurrentCameraNothingOpensAndTheLogSaysWhy)
{
    makeService();
    const LogMark mark;
    EXPECT_EQ(CameraSettingController::showCameraSettings(*manager), nullptr);
    EXPECT_EQ(CameraSettingController::showImageSettings(*manager), nullptr);
    EXPECT_EQ(CameraMicListView::showInAlert(*manager), nullptr);
    EXPECT_TRUE(pravelo::uikit::ViewUtility::subWindows().isEmpty());
    EXPECT_TRUE(mark.text().contains("Camera settings not opened: no camera is chosen"));
    EXPECT_TRUE(mark.text().contains("Microphone list not opened"));

    // A page built for no camera marks nothing and its "+" opens nothing.
    CameraMicListView list(*manager, nullptr);
    EXPECT_EQ(list.markedRow(), std::nullopt);
    EXPECT_EQ(list.addMicTapped(), nullptr);
}

// ------------------------------------------------------------------------ the microphone list

TEST_F(CameraDialogsTest, MicrophoneListFollowsTheSourceTheCameraReports)
{
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    ASSERT_EQ(camera->baseInfo().mic, 1) << "camera-sim reports its wireless microphones";
    manager->setCurrentDevice(camera);
    AlertView *dialog = CameraMicListView::showInAlert(*manager);
    auto *list = contentOf<CameraMicListView>(dialog);
    ASSERT_TRUE(list);
    EXPECT_EQ(dialog->titleLabel()->text(), camera->deviceName());
    EXPECT_EQ(list->size(), QSize(440, 240));
    EXPECT_EQ(list->titles(), (QStringList{localized("audioInternalMics"), localized("audioWirelessMics"),
                                           localized("audioCordedMicrophone")}));
    // The marked row is the camera's mic value itself: 0 internal, 1 wireless, 2 corded, in the
    // order of the titles above.
    EXPECT_EQ(list->markedRow(), 1);
    settleEvents();
    // QPixmap has no comparison by content, so both sides are turned into QImage, which compares
    // pixels.
    EXPECT_EQ(list->rows()[1]->iconLabel()->currentImage().toImage(),
              pravelo::uikit::appImage("camera_set_point_sel").toImage());
    EXPECT_EQ(list->rows()[1]->rightBtn()->title(), "+" + localized("audioAddWirelessMicphone"));

    // Pushed changes move the marker while the list is open; a value outside 0..2 marks none.
    const auto pushMic = [&](int index) {
        // The wait is on the camera's model, not on the list. The checks after each push read
        // markedRow() with no further wait, so the marker has to have followed by the time the
        // model is seen changed.
        cam.control->pushNotice("mic_changed", {{"index", index}});
        return QTest::qWaitFor([&] { return camera->baseInfo().mic == index; }, kSettingsWaitMs);
    };
    ASSERT_TRUE(pushMic(2));
    EXPECT_EQ(list->markedRow(), 2);
    saveDialog(dialog, "microphone-list-corded");
    // After 3 the marker has to leave row 2 rather than stay on the last good value, and the 1
    // that follows shows that the list recovers.
    ASSERT_TRUE(pushMic(3));
    EXPECT_EQ(list->markedRow(), std::nullopt);
    ASSERT_TRUE(pushMic(1));
    EXPECT_EQ(list->markedRow(), 1);
    saveDialog(dialog, "microphone-list-wireless");

    // Clicking a row's text does nothing; only the wireless row's "+" opens a dialog.
    const qsizetype windows = pravelo::uikit::ViewUtility::subWindows().size();
    for (auto *row : list->rows())
        tap(row, {60, 30});
    settleEvents();
    EXPECT_EQ(pravelo::uikit::ViewUtility::subWindows().size(), windows);
    EXPECT_EQ(list->markedRow(), 1);
    tap(list->rows()[1]->rightBtn());
    settleEvents();
    EXPECT_EQ(pravelo::uikit::ViewUtility::subWindows().size(), windows + 1);
    close(dialog);
}

TEST_F(CameraDialogsTest, UsbCameraListMarksTheInternalMicrophonesAndPairingSendsNothing)
{
    cameraSettingTimes().pairTimeout = std::chrono::milliseconds(300);
    const EntityPtr camera = connectUsb();
    ASSERT_TRUE(camera);
    manager->setCurrentDevice(camera);
    AlertView *dialog = CameraMicListView::showInAlert(*manager);
    auto *list = contentOf<CameraMicListView>(dialog);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->markedRow(), 0);

    AlertView *pairing = list->addMicTapped();
    auto *page = contentOf<CameraMicSetView>(pairing);
    ASSERT_TRUE(page);
    // Counted after both dialogs are open, so that only reports caused by the tap on the connect
    // button are looked at.
    const qsizetype reports = peer->outputReports().size();
    tap(page->connectButton());
    EXPECT_TRUE(toldAndClosed(localized("deviceNoWirelessMicTip")));
    EXPECT_TRUE(settingReports(*peer, reports).isEmpty()) << "a USB camera is asked nothing";
    close(pairing);
    close(dialog);
}

// ----------------------------------------------------------------------------------- pairing

TEST_F(CameraDialogsTest, PairingSendsOneCommandAndTellsTheOutcome)
{
    NetCamera cam;
    // connectSim is not used here, because the camera's settings have to be changed between
    // starting it and connecting to it. That leaves making the service to the test.
    if (!service)
        makeService();
    cam = startCamera(pravelo::test::cameraAddress(0), "0");
    // camera-sim starts with its wireless microphones in use (1). With 0 set before the
    // connection, the list opens on row 0 and the move to row 1 after pairing can be seen.
    cam.settings().mic = 0;
    const EntityPtr camera = connectNetwork(cam);
    ASSERT_TRUE(camera);
    manager->setCurrentDevice(camera);
    AlertView *dialog = CameraMicListView::showInAlert(*manager);
    auto *list = contentOf<CameraMicListView>(dialog);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->markedRow(), 0);

    tap(list->rows()[1]->rightBtn());
    settleEvents();
    QList<QWidget *> windows = pravelo::uikit::ViewUtility::subWindows();
    ASSERT_FALSE(windows.isEmpty());
    // The newest window is last in the list, so this is the dialog the "+" has just opened and not
    // the list under it.
    auto *pairing = windows.last()->findChild<AlertView *>();
    auto *page = contentOf<CameraMicSetView>(pairing);
    ASSERT_TRUE(page);
    EXPECT_EQ(pairing->titleLabel()->text(), camera->deviceName());
    EXPECT_EQ(page->size(), QSize(440, 678));
    EXPECT_GE(page->stackView()->height(), 760);
    // A stack at least 760 high inside a page of 678 leaves 82 or more pixels out of sight, so the
    // scroll bar needs a range above 0.
    EXPECT_GT(page->scrollView()->verticalScrollBar()->maximum(), 0) << "the steps scroll inside the page";
    page->scrollView()->verticalScrollBar()->setValue(page->scrollView()->verticalScrollBar()->maximum());
    saveDialog(pairing, "microphone-pairing-scrolled");

    cam.control->clearReceived();
    tap(page->connectButton());
    settleEvents();
    // The camera answers, then announces its wireless microphones: the toast, and the marker moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toastsShown(main_.get()).contains(localized("audioMatchSuccess")); },
                                kSettingsWaitMs));
    // The answer brings the toast and the announcement after it brings the marker, two separate
    // messages, so the marker gets a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->markedRow() == 1; }, kSettingsWaitMs));
    EXPECT_FALSE(loadingShown(pairing)) << "the indicator goes, and its time-out with it";
    const QList<QJsonObject> sent = cam.control->receivedNamed("pair_microphone");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], command(fromIdSeenBy(cam), 11020));
    saveDialog(dialog, "microphone-list-after-pairing");

    // A refusal says so.
    cam.control->behaviour().replyScript["pair_microphone"] = pravelo::camsim::ReplyMode::Refuse;
    tap(page->connectButton());
    ASSERT_TRUE(toldAndClosed("Pairing failed: " + camera->deviceShortName() + " refused it"))
        << alertsShown().join('|').toStdString();
    EXPECT_FALSE(loadingShown(pairing));
    close(pairing);
    close(dialog);
}

TEST_F(CameraDialogsTest, PairingWithoutAnAnswerWarnsUnlessTheWirelessMicrophonesAreInUse)
{
    // Set before anything is tapped: the camera stays silent below, so each pass lasts until this
    // time-out ends it.
    cameraSettingTimes().pairTimeout = std::chrono::milliseconds(300);
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    cam.control->behaviour().replyScript["pair_microphone"] = pravelo::camsim::ReplyMode::Silent;

    for (const int mic : {0, 1}) {
        // Written straight into the model, without a notice from the camera. With 0 the missing
        // answer has to raise the alert; with 1, the wireless microphones already in use, it must
        // not.
        camera->baseInfo().setMic(mic);
        CameraMicListView list(*manager, camera);
        AlertView *pairing = list.addMicTapped();
        auto *page = contentOf<CameraMicSetView>(pairing);
        ASSERT_TRUE(page);
        tap(page->connectButton());
        // Seeing the indicator first matters: without this step the next wait could be met before
        // the indicator had come up, and the time-out would not have been tested.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loadingShown(pairing); }, kSettingsWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loadingShown(pairing); }, kSettingsWaitMs)) << "the time-out came";
        settleEvents();
        // A failure the user must read: an alert saying what to do, not a passing toast.
        EXPECT_EQ(alertsShown().contains(localized("deviceNoWirelessMicTip")), mic != 1) << "mic " << mic;
        EXPECT_FALSE(toastsShown(main_.get()).contains(localized("deviceNoWirelessMicTip")));
        // The alert is closed here because alertsShown() would otherwise still find it in the
        // second pass, where none is allowed.
        if (mic != 1)
            EXPECT_TRUE(toldAndClosed(localized("deviceNoWirelessMicTip")));
        close(pairing);
    }
}

TEST_F(CameraDialogsTest, AnAnswerAfterThePairingDialogClosedDoesNothing)
{
    NetCamera cam;
    const EntityPtr camera = connectSim(cam);
    ASSERT_TRUE(camera);
    cam.control->behaviour().replyScript["pair_microphone"] = pravelo::camsim::ReplyMode::Late;
    // 400 ms leaves time to close the dialog first, and the 500 ms wait further down outlasts it
    // by 100 ms.
    cam.control->behaviour().lateBy = std::chrono::milliseconds(400);
    CameraMicListView list(*manager, camera);
    AlertView *pairing = list.addMicTapped();
    auto *page = contentOf<CameraMicSetView>(pairing);
    ASSERT_TRUE(page);
    tap(page->connectButton());
    // The command has to have reached the camera before the dialog closes; otherwise there might
    // be no late answer to handle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cam.control->receivedNamed("pair_microphone").isEmpty(); },
                                kSettingsWaitMs));
    close(pairing);
    QTest::qWait(500); // the camera's late answer leaves in this time
    ASSERT_TRUE(roundTrip(camera)); // and has been handled behind it
    settleEvents();
    // Neither outcome may be told: the dialog that asked is closed, so the answer must not raise
    // the success toast or the alert.
    EXPECT_FALSE(toastsShown(main_.get()).contains(localized("audioMatchSuccess")));
    EXPECT_FALSE(alertsShown().contains(localized("deviceNoWirelessMicTip")));
}

} // namespace
} // namespace camtest
