// The assist panel's tabs and its audio page against real camera peers: the rows in order, the
// meter on a real tone, the gain the label names, mute reaching the camera, and what bad levels
// and vanished cameras get. With PRAVELO_SCREENSHOT_DIR set, the panel is also photographed.

#include "support/AssistBench.h"

#include "output/hub/MediaOutputService.h"
#include "assist/AssistTitleBar.h"
#include "assist/AssistViewController.h"
#include "assist/AudioListViewController.h"
#include "assist/CameraListCellView.h"
#include "assist/CameraListViewController.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/RectButton.h"

#include <QDir>
#include <QFontMetricsF>
#include <QStackedWidget>

#include <cmath>
#include <limits>

using namespace pravelo::test;
using namespace std::chrono_literals;
using namespace pravelo::assist;

namespace {

class AssistPanelTest : public ::testing::Test {
protected:
    AssistPanelOptions options()
    {
        AssistPanelOptions o = bench.panelOptions(materials);
        o.audio.outputGain = [this] { return outputGain; };
        o.audio.setOutputGain = [this](double gain) { outputGain = gain; };
        o.audio.outputMute = [this] { return outputMute; };
        o.audio.setOutputMute = [this](bool mute) { outputMute = mute; };
        o.audio.outputDecibel = [this] { return outputLevel; };
        o.audio.levelRefresh = 10ms;
        return o;
    }

    void makePanel()
    {
        panel = std::make_unique<AssistViewController>(options(), &bench.window);
        panel->resize(AssistViewController::kWidth, 672);
        panel->show();
        QCoreApplication::processEvents();
    }

    AudioListViewController &audio() { return *panel->audioList(); }

    // The audio rows once the queued rebuilds ran: one for the output and one per camera.
    void settleAudio()
    {
        ASSERT_TRUE(waitFor([&] {
            QCoreApplication::processEvents();
            return audio().rows().size() == 1 + bench.service->connectedDevices().size();
        }));
    }

    AudioListCellView *audioRow(const EntityPtr &camera)
    {
        for (AudioListCellView *row : audio().rows())
            if (row->nameText() == camera->deviceShortName())
                return row;
        return nullptr;
    }

    StudioBench bench;
    pravelo::output::MaterialService materials{bench.database};
    std::unique_ptr<AssistViewController> panel;
    double outputGain = pravelo::output::MediaOutputService::kDefaultGain; // the hub's default, in dB
    bool outputMute = false;
    double outputLevel = 0;
};

TEST_F(AssistPanelTest, TabsShowTheirPagesAndRetitleOnALanguageSwitch)
{
    makePanel();
    AssistTitleBar *bar = panel->titleBar();
    EXPECT_TRUE(bar->button(0)->isChecked());
    EXPECT_FALSE(bar->button(1)->isChecked());
    EXPECT_FALSE(bar->button(2)->isChecked());
    EXPECT_EQ(panel->tabView()->currentWidget(), panel->cameraList());
    EXPECT_EQ(bar->button(0)->normalBackgroundColor, QColor(7, 39, 52));
    EXPECT_EQ(bar->button(0)->selectedBackgroundColor, QColor(55, 81, 132));

    bar->button(1)->click();
    EXPECT_EQ(panel->tabView()->currentWidget(), panel->audioList());
    EXPECT_TRUE(bar->button(1)->isChecked());
    EXPECT_FALSE(bar->button(0)->isChecked());
    EXPECT_EQ(bar->selectedIndex(), 0);
    bar->button(1)->click(); // the tab shown: it stays
    EXPECT_TRUE(bar->button(1)->isChecked());
    EXPECT_EQ(panel->tabView()->currentWidget(), panel->audioList());

    bar->button(2)->click();
    EXPECT_EQ(panel->tabView()->currentWidget(), panel->materialPage());
    // Only the leftmost tab is cut to a rounded corner.
    EXPECT_FALSE(bar->button(0)->mask().isEmpty());
    EXPECT_TRUE(bar->button(1)->mask().isEmpty());
    EXPECT_TRUE(bar->button(2)->mask().isEmpty());

    const QString before = pravelo::uikit::Localization::shared().currentLanguage();
    const QString english = pravelo::uikit::localized("baseAudio");
    ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage("ja"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->button(1)->text(), pravelo::uikit::localized("baseAudio"));
    EXPECT_NE(bar->button(1)->text(), english);
    EXPECT_EQ(audio().rows().front()->nameText(), pravelo::uikit::localized("micMain"));
    EXPECT_TRUE(bar->button(2)->isChecked());
    pravelo::uikit::Localization::shared().setCurrentLanguage(before);
    QCoreApplication::processEvents();
}

// Each tab's icon sits beside its title, never over it, in every language.
TEST_F(AssistPanelTest, TabIconsLeaveTheirTitlesClear)
{
    makePanel();
    AssistTitleBar *bar = panel->titleBar();
    const QString before = pravelo::uikit::Localization::shared().currentLanguage();
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(pravelo::uikit::Localization::shared().setCurrentLanguage(language));
        QCoreApplication::processEvents();
        for (int tag = 0; tag < 3; ++tag) {
            pravelo::uikit::RectButton *tab = bar->button(tag);
            tab->click(); // the chosen tab shows its icon
            const QSizeF icon(tab->iconSize());
            const QSizeF title = QFontMetricsF(tab->font()).size(Qt::TextSingleLine, tab->text());
            const QRectF bounds(tab->rect());
            const QRectF iconRect = tab->cell().imageRectForBounds(bounds, icon, title);
            const QRectF titleRect = tab->cell().titleRectForBounds(bounds, icon, title);
            EXPECT_LE(iconRect.right(), titleRect.left()) << tab->text().toStdString();
            EXPECT_TRUE(bounds.contains(iconRect) && bounds.contains(titleRect)) << tab->text().toStdString();
        }
    }
    pravelo::uikit::Localization::shared().setCurrentLanguage(before);
    QCoreApplication::processEvents();
}

TEST_F(AssistPanelTest, AudioRowsFollowTheConnectedCamerasInOrder)
{
    makePanel();
    ASSERT_EQ(audio().rows().size(), 1u);
    AudioListCellView *total = audio().rows().front();
    EXPECT_EQ(total->nameText(), pravelo::uikit::localized("micMain"));
    EXPECT_FALSE(total->settingsShown());
    // The default: "1.0dB" with the knob at a tenth, the gain really applied.
    EXPECT_EQ(total->gainText(), "1.0dB");
    EXPECT_DOUBLE_EQ(total->sliderValue(), 0.1);

    const EntityPtr a = bench.connect(bench.startCamera(pravelo::test::cameraAddress(0), "A"));
    const EntityPtr b = bench.connect(bench.startCamera(pravelo::test::cameraAddress(1), "B"));
    const EntityPtr c = bench.connect(bench.startCamera(pravelo::test::cameraAddress(2), "C"));
    settleAudio();
    ASSERT_EQ(audio().rows().size(), 4u);
    EXPECT_EQ(audio().rows()[1]->nameText(), "A");
    EXPECT_EQ(audio().rows()[2]->nameText(), "B");
    EXPECT_EQ(audio().rows()[3]->nameText(), "C");
    EXPECT_TRUE(audio().rows()[1]->settingsShown());

    // A camera gone offline keeps its row (the page does not follow the disconnect notice); a
    // removed one loses it.
    emit bench.service->connectedServiceDeviceDisconnnectedNotification(b.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(audio().rows().size(), 4u);
    EXPECT_EQ(audio().rows()[2]->nameText(), "B");
    bench.service->deleteDevice(c);
    settleAudio();
    EXPECT_EQ(audio().rows().size(), 3u);

    // A burst of notices ends in one consistent list.
    for (int i = 0; i < 20; ++i)
        emit bench.service->connectedServiceDeviceAddNotification(a.get());
    settleAudio();
    QCoreApplication::processEvents();
    EXPECT_EQ(audio().rows().size(), 3u);
    EXPECT_EQ(audio().rows()[1]->nameText(), "A");
}

TEST_F(AssistPanelTest, CameraRowMetersGainsAndMutesTheRealCamera)
{
    makePanel();
    SimCamera &simA = bench.startCamera(pravelo::test::cameraAddress(0), "A");
    const EntityPtr a = bench.connect(simA);
    settleAudio();
    ASSERT_NE(audioRow(a), nullptr);
    // The rows may be rebuilt by a late notice: the camera's row is looked up at each use.
    auto row = [&] { return audioRow(a); };

    // The camera's 1 kHz tone at an eighth of full scale, sent in mono and carried in the studio's
    // stereo at -3 dB a channel (the resampler's centre mix): mean |s| = 4096 / sqrt(2) * 2 / pi.
    const double tone = 20 * std::log10(4096 / M_SQRT2 * 2 / M_PI);
    EXPECT_TRUE(waitFor([&] { return row() && std::abs(row()->meterValue() - (tone + a->gainValue())) < 0.5; }, kStreamWaitMs))
        << "meter " << (row() ? row()->meterValue() : -1) << " expected " << tone + a->gainValue();

    // The label names the gain applied to the camera.
    struct Case {
        double slider;
        const char *label;
        double appliedDb;
    };
    for (const Case &c : {Case{0.0, "0.0dB", 0.0}, Case{0.1, "1.0dB", 1.0}, Case{1.0, "10.0dB", 10.0}}) {
        row()->setSliderValue(c.slider);
        EXPECT_EQ(row()->gainText(), QString::fromLatin1(c.label));
        EXPECT_DOUBLE_EQ(a->gainValue(), c.appliedDb);
    }
    // And the meter follows the louder tone.
    EXPECT_TRUE(waitFor([&] { return row() && std::abs(row()->meterValue() - (tone + 10)) < 0.5; }, kStreamWaitMs));

    // Mute reaches the camera as 2035 with the state.
    simA.control->clearReceived();
    row()->muteBtn()->click();
    ASSERT_TRUE(waitFor([&] { return simA.control->receivedNamed("set_mute_state").size() == 1; }));
    row()->muteBtn()->click();
    ASSERT_TRUE(waitFor([&] { return simA.control->receivedNamed("set_mute_state").size() == 2; }));
    const QList<QJsonObject> mutes = simA.control->receivedNamed("set_mute_state");
    for (int i = 0; i < 2; ++i) {
        const QJsonObject head = mutes[i].value("head").toObject();
        EXPECT_EQ(head.value("msgValue").toInt(), 2035);
        EXPECT_EQ(head.value("state").toInt(-1), i == 0 ? 1 : 0);
    }

    // The camera's own report moves the toggle.
    a->baseInfo().micMute = 1;
    EXPECT_TRUE(waitFor([&] { return row()->muteShown(); }));
    a->baseInfo().micMute = 0;
    EXPECT_TRUE(waitFor([&] { return !row()->muteShown(); }));

    // Once the camera is gone only the controls change.
    QPointer<AudioListCellView> old = row();
    bench.service->deleteDevice(a);
    if (old) {
        old->muteBtn()->click();
        old->setSliderValue(0.5);
        EXPECT_EQ(old->gainText(), "5.0dB");
    }
}

TEST_F(AssistPanelTest, OutputRowShowsOnlyNumbersTheMeterCanHold)
{
    makePanel();
    AudioListCellView *total = audio().rows().front();
    struct Case {
        double level, shown;
    };
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), 30}, {std::numeric_limits<double>::infinity(), 30},
                          {0, 30}, {65, 65}, {250, 100}};
    for (const Case &c : cases) {
        outputLevel = c.level;
        EXPECT_TRUE(waitFor([&] { return total->meterValue() == c.shown; })) << c.level;
    }
    total->setSliderValue(0.3);
    EXPECT_DOUBLE_EQ(outputGain, 3.0);
    EXPECT_EQ(total->gainText(), "3.0dB");
    total->muteBtn()->click();
    EXPECT_TRUE(outputMute);
}

// Pictures of the panel for review: each tab in English, Chinese and Japanese, with two cameras
// online (one on air) and one offline.
TEST_F(AssistPanelTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "PRAVELO_SCREENSHOT_DIR is not set";
    makePanel();
    auto [a, b] = bench.connectTwo();
    const EntityPtr c = bench.connect(bench.startCamera(pravelo::test::cameraAddress(2), "C"));
    bench.service->selectDevice(b);
    b->baseInfo().setRecordState(1);
    a->baseInfo().battery = 35;
    bench.cameras[2].control->closeClient();
    ASSERT_TRUE(waitFor([&] { return !c->sessionConnected(); }));
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        auto rows = panel->cameraList()->rows();
        return rows.size() == 3 && rows[0]->thumbnailFrames() > 30 && rows[1]->thumbnailFrames() > 30 &&
               !rows[2]->onlinePanelShown();
    }, kStreamWaitMs));
    QTest::qWait(500);
    QDir().mkpath(dir);
    const QString before = pravelo::uikit::Localization::shared().currentLanguage();
    for (const QString language : {"en", "zh-Hans", "ja"}) {
        pravelo::uikit::Localization::shared().setCurrentLanguage(language);
        for (int tab = 0; tab < 3; ++tab) {
            panel->titleBar()->button(tab)->click();
            QTest::qWait(300);
            EXPECT_TRUE(panel->grab().save(QStringLiteral("%1/assist-%2-tab%3.png").arg(dir, language).arg(tab)));
        }
    }
    pravelo::uikit::Localization::shared().setCurrentLanguage(before);
}

} // namespace
