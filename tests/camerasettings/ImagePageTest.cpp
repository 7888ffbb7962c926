// The image page of a camera and its rows: the option-button row, the colour presets, the manual
// adjustments and the page with apply-to-all, driven by clicks and slider drags against
// tools/camera-sim (and the Tk5 USB peer) over the real connected-device service. Assertions read
// the exact commands, in order, that each camera received, the models, and which cameras had
// their stream started again. With PRAVELO_SCREENSHOT_DIR set the page is saved for review.
// The connected-device service never lists network and USB cameras together, so apply-to-all is
// tried with network cameras and, apart, with USB cameras.

#include "PageBench.h"

#include "camerasettings/CameraImageSetView.h"

#include "uikit/L10n.h"

#include <QLineEdit>
#include <QLocale>


namespace camtest {
namespace {

using namespace pravelo::camerasettings;
using pravelo::uikit::CustomButton;
using pravelo::uikit::localized;

// The camera's commands (type 6) as "msg" and value entries, in order.
QList<QJsonObject> commandsOf(const NetCamera &camera)
{
    // Strips the envelope members, so a test states only the command's name and its value. The
    // messages keep their order, and toObject() returns a copy, so the removal leaves the message
    // itself whole. A test that needs the number in msgValue has to read cameraCommands() instead,
    // as the apply-to-all test does at its end.
    QList<QJsonObject> result;
    for (const QJsonObject &m : cameraCommands(camera)) {
        QJsonObject head = m["head"].toObject();
        for (const char *envelope : {"type", "msgValue", "fromId"})
            head.remove(envelope);
        result << head;
    }
    return result;
}

// The setting commands among them: no read-out, no stream request.
QList<QJsonObject> settingsOnly(const QList<QJsonObject> &commands)
{
    // The prefix alone is not enough: set_stream_resolution starts with "set_" too, but belongs to
    // a stream start, so it is named and left out. Everything not beginning with "set_", such as a
    // read-out's get_ requests, falls away.
    QList<QJsonObject> settings;
    for (const QJsonObject &c : commands)
        if (c["msg"].toString().startsWith("set_") && c["msg"] != "set_stream_resolution")
            settings << c;
    return settings;
}

QJsonObject cmd(const char *msg, const char *member, int value)
{
    // Comparing two QJsonObjects takes in every member, so a command that carries one value more
    // or less than this pair fails the test.
    return {{"msg", msg}, {member, value}};
}

// ------------------------------------------------------------------------------ option row

TEST(SettingButtonsCell, SelectsLikeASingleOrMultipleChoiceRow)
{
    const QStringList three{"a", "b", "c"};
    const QStringList none{QString(), QString(), QString()};
    // Reads the state of the buttons themselves, so a button that wrongly stays lit beside the
    // chosen one shows up as a second index.
    const auto selected = [](const SettingButtonsCell &row) {
        QList<int> on;
        for (int i = 0; i < row.buttons().size(); ++i)
            if (row.buttons()[i]->isSelected)
                on << i;
        return on;
    };
    // Each case first makes the assignments, then the taps. `reported` lists what the callback
    // received: {0, 2} assigned to a single-choice row leaves only 2 selected and reports nothing,
    // since assigning is silent, while the taps {1, 2} are both reported although only 2 stays
    // selected. In a multiple-choice row a tap toggles: 0 and 1 assigned, 0 tapped, leaves 1.
    const struct {
        bool onlyOne;
        QList<int> assigned;
        QList<int> tapped;
        QList<int> selectedAfter;
        QList<int> reported;
    } cases[] = {
        {true, {0, 2}, {}, {2}, {}},
        {true, {1, 1}, {}, {1}, {}},
        {true, {1}, {1}, {1}, {1}},       // the chosen one stays chosen and is reported
        {true, {}, {2}, {2}, {2}},        // a tap before any assignment chooses
        {true, {0}, {1, 2}, {2}, {1, 2}},
        {true, {0, 7, -1}, {}, {0}, {}},  // no such button: ignored
        {false, {0, 1}, {}, {0, 1}, {}},
        {false, {0, 1}, {0}, {1}, {0}},
    };
    for (const auto &c : cases) {
        SettingButtonsCell row("Title", QString());
        row.setupButtons(three, none, none, c.onlyOne, 60, Qt::transparent, Qt::blue, Qt::black, Qt::AlignHCenter, 20);
        QList<int> reported;
        // Set before the assignments, so that a report made by setSeletedIndex() would be caught
        // as well.
        row.rightButtonsClick = [&](int index) { reported << index; };
        for (int index : c.assigned)
            row.setSeletedIndex(index);
        for (int index : c.tapped)
            row.buttons()[index]->click();
        EXPECT_EQ(selected(row), c.selectedAfter) << c.onlyOne << " " << c.assigned.size() << " " << c.tapped.size();
        EXPECT_EQ(reported, c.reported);
    }

    // The title sits in the middle without a detail and 25 points down with one; no icon.
    for (const QString &detail : {QString(), QStringLiteral("detail")}) {
        SettingButtonsCell row("Title", detail);
        row.resize(720, 60);
        // The row is not shown here, and Qt holds back the resize event of a hidden widget until
        // it is shown, so the layout is run by hand.
        row.layoutParts();
        // With a row height of 60 the middle is 30. The tolerance of 1 takes up the half point
        // that an odd title height leaves.
        const QRect title = row.titleLable()->geometry();
        if (detail.isEmpty())
            EXPECT_NEAR(title.y() + title.height() / 2.0, 30, 1);
        else
            EXPECT_EQ(title.y(), 25);
        // isVisible() would be false for anything in a row that is not shown. isVisibleTo(&row)
        // tells whether the icon would appear along with the row.
        EXPECT_FALSE(row.iconLabel()->isVisibleTo(&row));
    }
}

// ------------------------------------------------------------------------------- image page

class ImagePageTest : public PageBench {
protected:
    std::unique_ptr<CameraImageSetView> showPage(const EntityPtr &camera)
    {
        // The page is bound to the camera passed in, not to the manager's current one, and the
        // caller owns it.
        return show(std::make_unique<CameraImageSetView>(*manager, camera));
    }

    // Everything sent before has arrived; then only what came after `from`.
    QList<QJsonObject> since(NetCamera &cam, const EntityPtr &entity, qsizetype from)
    {
        // `from` must be a size taken from commandsOf(), not from settingsOnly(), because mid()
        // counts in the unfiltered list. The check is an EXPECT since an ASSERT cannot be used in
        // a function that returns a value; after a failed round trip the list may be short.
        EXPECT_TRUE(roundTrip(entity));
        return commandsOf(cam).mid(from);
    }
};

// Checks both directions: first from the model's filter type to the highlighted tile, then from a
// tapped tile to the highlight, the model and the command.
TEST_F(ImagePageTest, PresetRowHighlightsTheCamerasPresetAndSendsEachTile)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam, 0);
    ASSERT_TRUE(entity);
    QVDeviceImageInfo &image = entity->imageInfo();
    // Pairs of filter type and tile. Types 5, 2 and 6 have tiles of their own (1, 4 and 3), while
    // 1 and 3 have none and fall back to tile 0.
    for (const auto &[type, tile] : std::vector<std::pair<int, int>>{{5, 1}, {1, 0}, {3, 0}, {2, 4}, {6, 3}}) {
        image.filterType = type;
        // The type is written before the row is built, so the highlight checked is the one the row
        // takes from the model on construction.
        PageCamera camera(*manager, entity);
        SettingImageFilterCell row("Filter", camera);
        for (int i = 0; i < SettingImageFilterCell::kPresets; ++i)
            EXPECT_EQ(row.isHighlighted(i), i == tile) << "type " << type << " tile " << i;
    }

    image.filterType = 5;
    PageCamera camera(*manager, entity);
    SettingImageFilterCell row("Filter", camera);
    row.resize(720, 140);
    row.show();
    // Counted once the row is built and shown, so only what the taps send is compared.
    const qsizetype from = commandsOf(cam).size();
    // Tile 0 is tapped twice in a row to show that choosing the highlighted preset again still
    // sends its command. The last tap, tile 1, brings everything back to type 5.
    for (int tile : {4, 0, 0, 2, 3, 1})
        tap(row.tiles()[tile]);
    int highlighted = 0;
    // Adding up the flags counts the highlighted tiles. One means that each of the earlier tiles
    // let go of its highlight.
    for (int i = 0; i < SettingImageFilterCell::kPresets; ++i)
        highlighted += row.isHighlighted(i);
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(row.isHighlighted(1));
    EXPECT_EQ(row.selectedIndex(), 1);
    EXPECT_EQ(image.filterType, 5);
    QList<QJsonObject> expected;
    // The types belonging to the tapped tiles, in the order of the taps: 4 gives 2, 0 gives 0 both
    // times, 2 gives 4, 3 gives 6 and 1 gives 5.
    for (int type : {2, 0, 0, 4, 6, 5})
        expected << cmd("set_filter", "filterType", type);
    EXPECT_EQ(since(cam, entity, from), expected);
    // Has to come after since(), whose round trip makes sure the camera has handled the last
    // command before its state is read.
    EXPECT_EQ(cam.settings().filterType, 5);
}

// Follows one row through its adjustments. The commands are gathered from `from` and compared once
// near the end, so a tap that should send nothing would show up there as an extra entry.
TEST_F(ImagePageTest, AdjustmentRowSendsOnReleaseOnlyAndFollowsTheWhiteBalanceSwitch)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam, 0);
    ASSERT_TRUE(entity);
    QVDeviceImageInfo &image = entity->imageInfo();
    // Contrast has the value 50 and a range of 0 to 100, which the slider must take over below.
    // These models are set before the row is built.
    image.contrast = {50, 50, 100, 0, 0};
    image.white.autoWhite = 1;
    image.sharpen = {7, 5, 0, 0, 0}; // no range reported
    image.hue = {4600, 4600, 6500, 2800, 0}; // kelvin
    // A locale that groups digits, for the row's numbers to leave ungrouped.
    struct GroupingLocale {
        // Initialised before the constructor's body runs, so it holds the default locale from
        // before the change. The destructor puts that back even when an ASSERT leaves the test
        // early. Under the US locale, 4600 formatted with grouping would read "4,600".
        QLocale before;
        GroupingLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
        ~GroupingLocale() { QLocale::setDefault(before); }
    } grouping;
    PageCamera camera(*manager, entity);
    SettingImageMajorFileterCell row(camera);
    row.resize(720, 200);
    // The checks on autoWhiteBtn() use isVisible(), which is true only for a widget whose parents
    // are shown, so the row itself must be on screen.
    row.show();
    pravelo::uikit::SettingSliderCell *slider = row.sliderView();
    EXPECT_EQ(row.selectedIndex(), 0);
    EXPECT_TRUE(row.buttons()[0]->isSelected);
    EXPECT_FALSE(row.autoWhiteBtn()->isVisible());
    EXPECT_TRUE(slider->isEnabled());
    // The first adjustment is selected from the start, and its slider already holds the highLight
    // value without a tap.
    EXPECT_EQ(slider->slider()->value(), image.highLight.value);
    const qsizetype from = commandsOf(cam).size();

    tap(row.buttons()[1]);
    EXPECT_EQ(slider->slider()->minimum(), 0);
    EXPECT_EQ(slider->slider()->maximum(), 100);
    EXPECT_EQ(slider->slider()->value(), 50);
    EXPECT_EQ(slider->valueLabel()->text(), "50");
    EXPECT_EQ(slider->titleLable()->text(), localized("imageContrast"));
    tap(row.buttons()[1]); // the chosen one again: stays chosen, sends nothing
    EXPECT_TRUE(row.buttons()[1]->isSelected);
    EXPECT_FALSE(row.buttons()[0]->isSelected);

    // The check handed to drag() compares with `from`, so it covers the two taps before it as well
    // as the movement: nothing may have been sent up to then.
    drag(*slider->slider(), 73, [&] { EXPECT_TRUE(since(cam, entity, from).isEmpty()); });
    // A drag lands on a pixel, not on an exact value, and may miss 73 by up to 2. The model and
    // the command are therefore compared with the value really reached.
    const int released = slider->slider()->value();
    EXPECT_NEAR(released, 73, 2);
    EXPECT_EQ(image.contrast.value, released);

    // No range: a slider without travel, the value as reported.
    tap(row.buttons()[4]);
    // With minimum and maximum both 0 a slider clamps its own value to 0. The 7 can only come from
    // the model, which is why the label is checked and not the slider's value.
    EXPECT_EQ(slider->slider()->minimum(), 0);
    EXPECT_EQ(slider->slider()->maximum(), 0);
    EXPECT_EQ(slider->valueLabel()->text(), "7");

    // White balance: automatic on shows the switch on and the slider off.
    tap(row.buttons()[6]);
    EXPECT_TRUE(row.autoWhiteBtn()->isVisible());
    EXPECT_TRUE(row.autoWhiteBtn()->isSelected);
    EXPECT_FALSE(slider->isEnabled());
    saveForReview(row, "camera-image-white-balance-automatic");
    // Switching automatic off has to send two commands, mode 0 and the manual value, while
    // switching it on again sends mode 1 alone. The list below depends on this order.
    tap(row.autoWhiteBtn()); // off: the mode, then the manual value
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(image.white.autoWhite, 0);
    tap(row.autoWhiteBtn()); // on: the mode alone
    EXPECT_FALSE(slider->isEnabled());
    // The model's automatic mode is on again at this point, yet the slider is enabled: that mode
    // locks the slider for white balance only. Button 2 is the hue, whose 4600 is read further
    // down.
    tap(row.buttons()[2]); // another adjustment hides the switch
    EXPECT_FALSE(row.autoWhiteBtn()->isVisible());
    EXPECT_TRUE(slider->isEnabled());

    // The test does not set this value, so it is taken from the model. Neither tap on the switch
    // may change it.
    const int white = static_cast<int>(image.white.value);
    // Four commands for the whole sequence: one for the released drag, two for automatic off and
    // one for automatic on. Choosing an adjustment adds none.
    EXPECT_EQ(since(cam, entity, from),
              (QList<QJsonObject>{cmd("set_contrast", "value", released), cmd("set_white_balance_mode", "mode", 0),
                                  cmd("set_white_balance", "value", white), cmd("set_white_balance_mode", "mode", 1)}));
    EXPECT_EQ(cam.settings().images["contrast"].value, released);

    // Kelvin read as one number, when shown and while moving.
    EXPECT_EQ(slider->valueLabel()->text(), "4600");
    // Moves the slider without a press or a release, as a value in the middle of a drag would.
    // 5200 lies within the hue's range of 2800 to 6500, so it is not clamped.
    slider->slider()->setValue(5200);
    EXPECT_EQ(slider->valueLabel()->text(), "5200");
}

// Runs through the page's rows in one go: what they show at first, what each tap does to the
// model, and then the complete list of commands in the order of the taps.
TEST_F(ImagePageTest, ImagePageShowsTheModelsAndSendsEachRowToItsOwnCamera)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam, 0);
    ASSERT_TRUE(entity);
    QVDeviceImageInfo &image = entity->imageInfo();
    // camera-sim: HDR on, 60 Hz, spot metering, vertical mirror only, auto flip 2, preset 5.
    image.hFlip = 1;
    auto page = showPage(entity);
    saveForReview(*page, "camera-image-page-automatic");
    // Counts the stream starts of this camera. The page is the connection's context object, so the
    // connection ends with the page.
    int restarts = 0;
    QObject::connect(entity.get(), &QVDeviceEntity::streamStarting, page.get(), [&] { ++restarts; });

    EXPECT_TRUE(page->hdrRow()->rightBtn()->isSelected);
    EXPECT_FALSE(page->hdrRow()->lineV()->isVisibleTo(page->hdrRow()));
    EXPECT_FALSE(page->flipRow()->rightBtn()->isSelected); // 2 is not "on"
    // The frequency and metering rows pick a button from the model: 60 Hz is the second button and
    // spot metering the third.
    EXPECT_EQ(page->flickerRow()->seletBtn(), page->flickerRow()->buttons()[1]);
    EXPECT_EQ(page->meteringRow()->seletBtn(), page->meteringRow()->buttons()[2]);
    // Both mirror buttons are lit at once, as this row allows several choices: the horizontal one
    // from the 1 set above, the vertical one from the camera.
    EXPECT_TRUE(page->mirrorRow()->buttons()[0]->isSelected);
    EXPECT_TRUE(page->mirrorRow()->buttons()[1]->isSelected);
    EXPECT_EQ(page->modeRow()->seletBtn(), page->modeRow()->buttons()[0]);
    EXPECT_EQ(page->filterView(), page->filterCell());
    EXPECT_TRUE(page->filterCell()->isHighlighted(1));

    // With no current camera, a setting sent without naming its camera would go nowhere. The full
    // list at the end therefore shows that each row names the page's own.
    manager->setCurrentDevice(nullptr); // the page keeps to its own camera
    const qsizetype from = commandsOf(cam).size();
    tap(page->hdrRow()->rightBtn());
    // The flip starts at 2, which the row shows as off, so the tap turns it to 1 and not to 0.
    tap(page->flipRow()->rightBtn());
    tap(page->meteringRow()->buttons()[0]);
    // The same option again: the command is sent a second time, so the list below holds it twice.
    tap(page->meteringRow()->buttons()[0]);
    tap(page->mirrorRow()->buttons()[0]);
    EXPECT_TRUE(page->mirrorRow()->buttons()[1]->isSelected);
    // Going to manual sets filter type 1, swaps the area below the row and sends the adjustments
    // along with it, so one tap yields eight commands.
    tap(page->modeRow()->buttons()[1]); // manual
    EXPECT_EQ(page->filterView(), page->majorCell());
    EXPECT_EQ(image.filterType, 1);
    saveForReview(*page, "camera-image-page-manual");
    // Type 1 has replaced the preset in the model by now, yet going back must restore 5, the
    // preset from before manual mode, and send it.
    tap(page->modeRow()->buttons()[0]); // automatic again, with the preset highlighted
    EXPECT_EQ(page->filterView(), page->filterCell());
    // The model changes with the tap, but the simulator's settings only once the commands have
    // arrived. Without this wait the checks on cam.settings() could read old values.
    EXPECT_TRUE(roundTrip(entity));
    EXPECT_EQ(image.hdr, 0);
    EXPECT_EQ(image.autoFlip, 1);
    EXPECT_EQ(image.exposureMetering, 2);
    EXPECT_EQ(image.hFlip, 0);
    EXPECT_EQ(image.vFlip, 1);
    EXPECT_EQ(image.filterType, 5);
    EXPECT_EQ(cam.settings().hdr, 0);
    EXPECT_EQ(cam.settings().horizontalFlip, 0);
    EXPECT_EQ(cam.settings().metering, 2);

    // Each frequency starts the stream again (and with it a read-out of the camera, left out below).
    tap(page->flickerRow()->buttons()[0]);
    EXPECT_EQ(image.powerFrequence, 1);
    tap(page->flickerRow()->buttons()[1]);
    EXPECT_EQ(image.powerFrequence, 2);
    // Two for the whole test, so none of the taps before the frequencies restarted the stream.
    EXPECT_EQ(restarts, 2);

    const auto &adj = image;
    // The values are read from the model because the simulator sets them. The white balance entry
    // depends on its mode: with automatic on the mode is sent, otherwise the manual value, not
    // both.
    const QList<QJsonObject> expected{
        cmd("set_hdr", "state", 0),
        cmd("set_auto_flip", "state", 1),
        cmd("set_exposure_metering", "metering", 2),
        cmd("set_exposure_metering", "metering", 2),
        cmd("set_horizontal_flip", "state", 0),
        cmd("set_filter", "filterType", 1),
        adj.white.autoWhite != 0 ? cmd("set_white_balance_mode", "mode", 1)
                                 : cmd("set_white_balance", "value", static_cast<int>(adj.white.value)),
        cmd("set_brightness", "value", static_cast<int>(adj.highLight.value)),
        cmd("set_contrast", "value", static_cast<int>(adj.contrast.value)),
        cmd("set_hue", "value", static_cast<int>(adj.hue.value)),
        cmd("set_saturation", "value", static_cast<int>(adj.saturation.value)),
        cmd("set_sharpness", "value", static_cast<int>(adj.sharpen.value)),
        cmd("set_black_light", "value", static_cast<int>(adj.backLight.value)),
        cmd("set_filter", "filterType", 5),
        cmd("set_power_line_frequency", "value", 1),
        cmd("set_power_line_frequency", "value", 2),
    };
    EXPECT_EQ(settingsOnly(since(cam, entity, from)), expected);
}

TEST_F(ImagePageTest, OutOfRangeModelValuesSelectNothingTheyCannotMean)
{
    NetCamera cam;
    const EntityPtr entity = connectSim(cam, 0);
    ASSERT_TRUE(entity);
    QVDeviceImageInfo &image = entity->imageInfo();
    // Anything up to 1, including 0 and negative numbers, selects the first option, and 2 the
    // second. Larger values leave both buttons unselected, so an unknown frequency is not shown as
    // one of the two.
    const struct {
        int frequency;
        int option; // -1: none
    } cases[] = {{0, 0}, {1, 0}, {-3, 0}, {2, 1}, {3, -1}, {9, -1}};
    for (const auto &c : cases) {
        image.powerFrequence = c.frequency;
        CameraImageSetView page(*manager, entity);
        const SettingButtonsCell *row = page.flickerRow();
        EXPECT_EQ(row->buttons()[0]->isSelected, c.option == 0) << c.frequency;
        EXPECT_EQ(row->buttons()[1]->isSelected, c.option == 1) << c.frequency;
    }
    // Without a camera the rows are not built, so their accessors return null, and the apply
    // button is disabled. The two calls that close the test have no check of their own: they only
    // have to return without touching a missing row or camera.
    CameraImageSetView empty(*manager, nullptr);
    EXPECT_EQ(empty.hdrRow(), nullptr);
    EXPECT_EQ(empty.filterCell(), nullptr);
    EXPECT_FALSE(empty.allSetBtn()->isEnabled());
    empty.applyToAllCameras();
    empty.showFilterArea(1, true);
}

TEST_F(ImagePageTest, ApplyToAllCopiesToEveryOtherCameraAndRestartsItsStream)
{
    NetCamera a, b;
    const EntityPtr ea = connectSim(a, 0);
    const EntityPtr eb = connectSim(b, 1);
    ASSERT_TRUE(ea && eb);
    // Only the model of the first camera is changed and its peer is told nothing, so whatever
    // reaches the second camera was copied from the model.
    QVDeviceImageInfo &source = ea->imageInfo();
    source.filterType = 1;
    // With automatic off, the copy must send the manual 5100 and no mode command.
    source.white.autoWhite = 0;
    source.white.value = 5100;
    source.highLight.value = 44;
    source.powerFrequence = 1;
    int restartsA = 0, restartsB = 0;
    QObject::connect(ea.get(), &QVDeviceEntity::streamStarting, main_.get(), [&] { ++restartsA; });
    QObject::connect(eb.get(), &QVDeviceEntity::streamStarting, main_.get(), [&] { ++restartsB; });
    auto page = showPage(ea);
    // Taken after the page is built, so traffic from connecting or from opening the page does not
    // count.
    const qsizetype fromA = commandsOf(a).size(), fromB = commandsOf(b).size();

    // Cancel sends nothing.
    tap(page->allSetBtn());
    ASSERT_TRUE(page->applyDialog());
    tap(page->applyDialog()->cancleBtn());
    // The dialog is expected to be gone only after pending events have run, not straight after the
    // click.
    settleEvents();
    EXPECT_FALSE(page->applyDialog());
    EXPECT_TRUE(since(b, eb, fromB).isEmpty());

    tap(page->allSetBtn());
    ASSERT_TRUE(page->applyDialog());
    tap(page->applyDialog()->confirmBtn());
    // The restart comes after the last setting, so waiting for it also waits until the whole copy
    // has been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return restartsB == 1; }, kSettingsWaitMs));
    const QVDeviceImageInfo &copy = eb->imageInfo();
    QList<QJsonObject> expected{cmd("set_filter", "filterType", 1), cmd("set_white_balance", "value", 5100)};
    // Pairs each command with the model field it carries, in sending order. The member pointers
    // let one loop build the expected command from the source and compare the copied model too.
    for (const auto &[msg, field] : std::vector<std::pair<const char *, ImageFilterType QVDeviceImageInfo::*>>{
             {"set_brightness", &QVDeviceImageInfo::highLight}, {"set_contrast", &QVDeviceImageInfo::contrast},
             {"set_hue", &QVDeviceImageInfo::hue}, {"set_saturation", &QVDeviceImageInfo::saturation},
             {"set_sharpness", &QVDeviceImageInfo::sharpen}, {"set_black_light", &QVDeviceImageInfo::backLight}}) {
        expected << cmd(msg, "value", static_cast<int>((source.*field).value));
        EXPECT_EQ((copy.*field).value, (source.*field).value) << msg;
    }
    expected << cmd("set_hdr", "state", static_cast<int>(source.hdr))
             << cmd("set_auto_flip", "state", static_cast<int>(source.autoFlip))
             << cmd("set_exposure_metering", "metering", static_cast<int>(source.exposureMetering))
             << cmd("set_horizontal_flip", "state", static_cast<int>(source.hFlip))
             << cmd("set_vertical_flip", "state", static_cast<int>(source.vFlip))
             << cmd("set_power_line_frequency", "value", 1);
    // The restart follows the frequency; the stream request it makes is not a setting.
    EXPECT_EQ(settingsOnly(since(b, eb, fromB)), expected);
    EXPECT_EQ(copy.filterType, 1);
    EXPECT_EQ(copy.white.value, 5100);
    EXPECT_EQ(copy.powerFrequence, 1);
    // The camera that is copied from gets no command and, as the next check shows, no restart.
    EXPECT_TRUE(since(a, ea, fromA).isEmpty());
    EXPECT_EQ(restartsA, 0);
    // Reads the raw messages because commandsOf() drops msgValue. It covers everything the second
    // camera received since it connected, not just what came after `fromB`.
    for (const QJsonObject &c : cameraCommands(b))
        EXPECT_NE(c["head"].toObject()["msgValue"].toInt(), 2013);
}

TEST_F(ImagePageTest, ApplyToAllGivesAUsbCameraTheModelsAndARestartButNoCommand)
{
    pravelo::camsim::Tk5UsbCamera *firstPeer = usb.plugTk5(3, "1-2", "TK5A0001");
    pravelo::camsim::Tk5UsbCamera *secondPeer = usb.plugTk5(4, "1-3", "TK5A0002");
    ASSERT_TRUE(firstPeer && secondPeer);
    // Renamed before the service is created, so the device is found under this name and can be
    // told apart below.
    secondPeer->profile().name = "Tk5 Side";
    makeService(true);
    const QList<QVTk5Device *> devices = tk5Devices(2);
    ASSERT_EQ(devices.size(), 2);
    const EntityPtr first = connectTk5(devices[0]);
    const EntityPtr second = connectTk5(devices[1]);
    ASSERT_TRUE(first && second);
    // Both models must have been filled from their cameras first. A read-out that arrived later
    // could overwrite the values set on the source below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->imageInfo().filterType == 3 && second->imageInfo().filterType == 3; },
                                kSettingsWaitMs));
    // The order in which the service lists the two devices is not assumed. The peer belonging to
    // the second entity is found by its name, so the reports are counted on the camera that is
    // copied to.
    pravelo::camsim::Tk5UsbCamera *targetPeer = devices[1]->name() == "Tk5 Side" ? secondPeer : firstPeer;
    QVDeviceImageInfo &source = first->imageInfo();
    source.filterType = 6;
    source.hdr = 0;
    source.powerFrequence = 2;
    source.contrast.value = 33;
    int restarts = 0;
    QObject::connect(second.get(), &QVDeviceEntity::streamStarting, main_.get(), [&] { ++restarts; });
    auto page = showPage(first);
    settleEvents();
    const qsizetype from = targetPeer->outputReports().size();

    // Called directly, without the dialog. The copied values are checked right after it with no
    // wait in between, so the models must be written before the call returns.
    page->applyToAllCameras();
    const QVDeviceImageInfo &copy = second->imageInfo();
    EXPECT_EQ(copy.filterType, 6);
    EXPECT_EQ(copy.hdr, 0);
    EXPECT_EQ(copy.powerFrequence, 2);
    EXPECT_EQ(copy.contrast.value, 33);
    EXPECT_EQ(restarts, 0); // a second later
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarts == 1; }, kSettingsWaitMs));
    // Checked after the restart has happened, so a setting report sent at any moment up to then
    // would be found.
    EXPECT_TRUE(settingReports(*targetPeer, from).isEmpty());
}

TEST_F(ImagePageTest, UsbCameraGetsPresetsOverHidAndNoManualMode)
{
    const EntityPtr entity = connectUsb();
    ASSERT_TRUE(entity);
    // The preset is read from the camera first; the page is built on a model that already holds 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entity->imageInfo().filterType == 3; }, kSettingsWaitMs));
    auto page = showPage(entity);
    saveForReview(*page, "camera-image-page-usb");
    EXPECT_FALSE(page->modeRow()->buttons()[1]->isEnabled());
    const qsizetype from = peer->outputReports().size();
    tap(page->modeRow()->buttons()[1]); // disabled: nothing
    EXPECT_EQ(page->filterView(), page->filterCell());
    // Filter type 1 stands for manual mode, so the tap on the disabled button must not have
    // reached the model either.
    EXPECT_NE(entity->imageInfo().filterType, 1);
    tap(page->filterCell()->tiles()[1]);
    // The report is sent some time after the tap, and first() needs a list that is not empty, so
    // the test stops here if none arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settingReports(*peer, from).isEmpty(); }, kSettingsWaitMs));
    EXPECT_EQ(settingReports(*peer, from).first(), report("07062800000101" "05"));
}

} // namespace
} // namespace camtest
