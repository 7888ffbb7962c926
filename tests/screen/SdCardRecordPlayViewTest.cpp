// The player of an SD-card recording: an MP4 served over HTTP by the loopback peer, played,
// paused and sought through the player's own controls.

#include "screen/SdCardDeviceRecordItem.h"
#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordDownloadView.h"
#include "screen/SdCardRecordPlayView.h"
#include "screen/SdCardThumbnailQueue.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"

#include "SdCardBrowseBench.h"
#include "support/LogFile.h"
#include "support/MainWindowFixture.h"
#include "support/PreviewRig.h"
#include "uikit/CustomButton.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QSlider>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <gtest/gtest.h>

using namespace pravelo;
using namespace pravelo::screen;
using namespace pravelo::test;

namespace {

// Before anything of Qt Multimedia runs in this program, as start-up does for the studio.
const bool kBackendChosen = (SdCardRecordPlayView::chooseMediaBackend(), true);

class SdCardRecordPlayViewTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Qt Multimedia 6.4 keeps blocks after the player goes (its FFmpeg back end's codec options,
        // its video window's backing store): the player runs in the on-screen run, whose leak check
        // is off as for the other panes that draw there.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "the player runs on a screen (Xvfb)";
        MainWindowFixture::SetUp();
        ASSERT_TRUE(kBackendChosen && SdCardPeer::shared().ready());
        view = std::make_unique<SdCardRecordPlayView>();
        view->show();
        QObject::connect(view->playerView()->videoSink(), &QVideoSink::videoFrameChanged, view.get(),
                         [this](const QVideoFrame &frame) {
                             ++frames;
                             frameSize = frame.size();
                         });
    }
    void TearDown() override
    {
        view.reset();
        if (main)
            MainWindowFixture::TearDown();
    }
    static bool within(const std::function<bool()> &state) { return QTest::qWaitFor(state, kUiWaitMs); }

    std::unique_ptr<SdCardRecordPlayView> view;
    int frames = 0;
    QSize frameSize;
};

TEST_F(SdCardRecordPlayViewTest, PlaysPausesAndSeeksARecordingOverHttp)
{
    const QString recording = SdCardPeer::shared().longRecordingUrl();
    ASSERT_FALSE(recording.isEmpty());
    ASSERT_TRUE(view->load(recording, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(within([&] { return view->player()->duration() > 0; }));
    EXPECT_EQ(view->player()->playbackState(), QMediaPlayer::StoppedState); // the user starts it
    EXPECT_EQ(view->positionSlider()->maximum(), view->player()->duration());

    view->playButton()->click();
    ASSERT_TRUE(within([&] { return view->player()->playbackState() == QMediaPlayer::PlayingState; }));
    ASSERT_TRUE(within([&] { return frames > 3 && view->player()->position() > 300; }));
    EXPECT_EQ(frameSize, QSize(640, 360));

    view->playButton()->click();
    ASSERT_TRUE(within([&] { return view->player()->playbackState() == QMediaPlayer::PausedState; }));
    // The paused picture stays on screen.
    keepScreenshot(view.get(), QStringLiteral("sdcard-player.png"));

    // Dragging the slider seeks.
    const int target = static_cast<int>(view->player()->duration() * 3 / 4);
    view->positionSlider()->setSliderDown(true);
    view->positionSlider()->setSliderPosition(target);
    view->positionSlider()->setSliderDown(false);
    ASSERT_TRUE(within([&] { return std::abs(view->player()->position() - target) < 200; }));
    EXPECT_TRUE(view->timeLabel()->text().startsWith(SdCardDeviceRecordItem::timeText(static_cast<std::uint64_t>(target / 1000))));
}

TEST_F(SdCardRecordPlayViewTest, OnlyHttpAddressesOfTheCameraArePlayed)
{
    const QString elsewhere = SdCardPeer::shared().url("/small.mp4").replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    for (const QString &address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("rtsp://127.0.0.1/x"),
                                   QStringLiteral("not an address"), QString(), elsewhere}) {
        EXPECT_FALSE(view->load(address, QStringLiteral("127.0.0.1"))) << address.toStdString();
        EXPECT_TRUE(view->player()->source().isEmpty()) << address.toStdString();
    }
    view->playButton()->click();
    EXPECT_EQ(view->player()->playbackState(), QMediaPlayer::StoppedState);
}

// A camera that sends the player on to another machine: the player is refused there, and says so.
TEST_F(SdCardRecordPlayViewTest, ARedirectAwayFromTheCameraIsNotFollowed)
{
    LogFile log;
    ASSERT_TRUE(view->load(SdCardPeer::shared().url("/away.mp4"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(within([&] { return view->player()->error() != QMediaPlayer::NoError; })) << log.text();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(log.count(std::string("sent the recording on to http://") + SdCardPeer::kElsewhereHost), 1) << log.text();
    EXPECT_EQ(SdCardPeer::shared().elsewhere().gets("/plain.mp4"), 0);
}

// The cell's play prompt: playing online opens the player on the recording, downloading lists it once.
TEST_F(SdCardRecordPlayViewTest, ThePromptPlaysOnlineOrDownloadsOnce)
{
    QTemporaryDir folder;
    SdCardDownloadManager::Options options;
    options.recordFolder = [&folder] { return folder.path(); };
    SdCardDownloadManager downloads(options);
    SdCardThumbnailQueue thumbnails;
    auto cell_ = std::make_unique<SdCardDeviceRecordItem>(downloads, thumbnails);
    auto recording = std::make_shared<SdCardRecordModel>();
    recording->fileName = QStringLiteral("DCIM/clip.mp4");
    recording->mp4Url = SdCardPeer::shared().url("/small.mp4");
    recording->cameraHost = QStringLiteral("127.0.0.1");
    cell_->configure(recording);

    uikit::AlertView *prompt = cell_->showPlayPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->cancleBtn()->title(), uikit::L10n::camSdPlayContinue.text());
    EXPECT_EQ(prompt->confirmBtn()->title(), uikit::L10n::baseDownload.text());
    const QPointer<uikit::AlertView> closing(prompt);
    prompt->cancleBtn()->click();
    settleEvents();
    EXPECT_TRUE(closing.isNull());
    SdCardRecordPlayView *player = nullptr;
    for (auto *found : QApplication::allWidgets())
        if (auto *opened = qobject_cast<SdCardRecordPlayView *>(found); opened && opened != view.get())
            player = opened;
    ASSERT_TRUE(player);
    EXPECT_EQ(player->recordingUrl(), QUrl(*recording->mp4Url));
    EXPECT_NE(player->player()->playbackState(), QMediaPlayer::PlayingState); // the user starts it
    uikit::AlertView::dismissAlert(player);
    settleEvents();

    for (int twice = 0; twice < 2; ++twice) {
        prompt = cell_->showPlayPrompt();
        ASSERT_TRUE(prompt);
        prompt->confirmBtn()->click();
        settleEvents();
    }
    EXPECT_EQ(downloads.dataArr().size(), 1);
    int lists = 0;
    for (auto *found : QApplication::allWidgets())
        if (auto *view = qobject_cast<SdCardRecordDownloadView *>(found)) {
            EXPECT_EQ(view->rowCount(), 1);
            ++lists;
        }
    EXPECT_EQ(lists, 2);
}

} // namespace
