// The audio page on a real output hub, as the studio connects it: camera peers (tools/camera-sim)
// stream their tones over RIST to the connected-device service, the hub's output goes to the
// global manager, and the output row shows and changes the hub's sound.

#include "shell/StudioAssistPanel.h"

#include "support/AssistBench.h"
#include "assist/AssistViewController.h"
#include "assist/AudioLevels.h"
#include "assist/AudioListCellView.h"
#include "assist/AudioListViewController.h"
#include "output/jobs/ConnectedJobCameras.h"
#include "support/HubTestSupport.h"
#include "output/material/MaterialService.h"
#include "support/PreviewRig.h"
#include "support/CameraAddress.h"
#include "support/PeerProcess.h"
#include "uikit/RectButton.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <filesystem>

using namespace pravelo::test;
using namespace std::chrono_literals;
using namespace pravelo;

namespace {

// The camera's 1 kHz tone at an eighth of full scale in the studio's stereo, in the level's dB
// (20 log10 of the mean |s16|): mono at 4096, -3 dB a channel after the resampler's centre mix.
const double kToneDb = 20 * std::log10(4096 / M_SQRT2 * 2 / M_PI);

class StudioAssistPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = test::makeHub(bench.service.get(), &bench.manager->jobs());
        assist::AssistPanelOptions o = bench.panelOptions(materials);
        o.audio.levelRefresh = 10ms;
        shell::connectOutputSound(o.audio, [this]() -> output::MediaOutputService & { return *hub; });
        panel = std::make_unique<assist::AssistViewController>(std::move(o), &bench.window);
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        hub.reset();
    }

    std::vector<assist::AudioListCellView *> rows() { return panel->audioList()->rows(); }
    assist::AudioListCellView *output() { return rows().front(); }
    // A camera's row, looked up at each use: a late notice may rebuild the rows.
    assist::AudioListCellView *rowOf(const EntityPtr &camera)
    {
        for (assist::AudioListCellView *row : rows())
            if (row->nameText() == camera->deviceShortName())
                return row;
        return nullptr;
    }

    StudioBench bench;
    output::MaterialService materials{bench.database};
    std::unique_ptr<output::MediaOutputService> hub;
    std::unique_ptr<assist::AssistViewController> panel;
};

} // namespace

TEST_F(StudioAssistPanelTest, TheOutputRowShowsAndSetsTheHubsSound)
{
    const EntityPtr camera = bench.connect(bench.startCamera(test::cameraAddress(0), "A"));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2; }));
    // The meter shows the hub's output: the camera's tone with the camera's and the hub's gains.
    const auto settlesAt = [&](double level) {
        return waitFor([&] { return std::abs(output()->meterValue() - level) < 0.5; }, kStreamWaitMs);
    };
    EXPECT_TRUE(settlesAt(kToneDb + camera->gainValue() + hub->gain())) << output()->meterValue();

    // The slider sets the hub's gain in dB, and the meter follows the louder sound.
    output()->setSliderValue(0.3);
    EXPECT_DOUBLE_EQ(hub->gain(), 3.0);
    EXPECT_EQ(output()->gainText(), "3.0dB");
    EXPECT_TRUE(settlesAt(kToneDb + camera->gainValue() + 3.0)) << output()->meterValue();

    // Mute silences the output: the meter empties; unmuted it comes back.
    output()->muteBtn()->click();
    EXPECT_TRUE(hub->mute());
    EXPECT_TRUE(settlesAt(assist::kMeterMinimum)) << output()->meterValue();
    output()->muteBtn()->click();
    EXPECT_FALSE(hub->mute());
    EXPECT_TRUE(settlesAt(kToneDb + camera->gainValue() + 3.0)) << output()->meterValue();
}
