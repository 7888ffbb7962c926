// The still picture of a recording on a camera's card, fetched over HTTP from the loopback peer
// and compared with the frame ffmpeg shows at the same time.

#include "media/pull/RecordingThumbnail.h"

#include "support/CameraRecordings.h"
#include "support/FaultyServer.h"
#include "support/HttpPeer.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

extern "C" {
#include <libavutil/display.h>
}

using namespace pravelo::media;
using namespace pravelo::test;

namespace {

class RecordingThumbnailTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/recording-thumbnail-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ASSERT_TRUE(makeCameraRecording(dir_ + "/plain.mp4"));
        ASSERT_TRUE(makeCameraRecording(dir_ + "/turned.mp4", true));
        // A stream that is no MP4, under an MP4's name.
        ASSERT_EQ(pravelo::test::runWithInput({"ffmpeg", "-v", "error", "-y", "-i", dir_ + "/plain.mp4", "-c", "copy",
                                               "-f", "mpegts", dir_ + "/transport.mp4"},
                                              "/dev/null")
                      .exitCode,
                  0);
        peer_ = new HttpPeer;
        peer_->redirect("/moved.mp4", "/plain.mp4");
        ASSERT_TRUE(peer_->start(dir_, dir_ + "/requests.log",
                                 {{"/missing.mp4", "status", 404}, {"/slow.mp4", "throttle", 4000}}));
        std::filesystem::copy_file(dir_ + "/plain.mp4", dir_ + "/slow.mp4");
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
        std::filesystem::remove_all(dir_);
    }

    static RecordingThumbnailResult grab(const std::string &url)
    {
        RecordingThumbnailRequest request;
        request.url = url;
        return grabRecordingThumbnail(request);
    }

    // Our picture against ffmpeg's frame of the same file: same turned shape, scaled into the
    // box, and the same colours quarter by quarter.
    static void expectLikeFfmpeg(const std::string &name, int expectedWidth, int expectedHeight)
    {
        const RecordingThumbnailResult result = grab(peer_->url("/" + name));
        ASSERT_TRUE(result.picture) << result.error;
        const RgbaPicture reference = ffmpegFrameAtOneSecond(dir_ + "/" + name, dir_);
        ASSERT_GT(reference.width, 0);
        const PictureSize fitted = fitWithin(reference.width, reference.height, 316, 192);
        EXPECT_EQ(result.picture->width, fitted.width);
        EXPECT_EQ(result.picture->height, fitted.height);
        EXPECT_EQ(result.picture->width, expectedWidth);
        EXPECT_EQ(result.picture->height, expectedHeight);
        const auto ours = quarterMeans(result.picture->width, result.picture->height, result.picture->rgba);
        const auto theirs = quarterMeans(reference.width, reference.height, reference.rgba);
        for (int q = 0; q < 4; ++q)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(ours[q][c], theirs[q][c], 8.0) << name << " quarter " << q << " channel " << c;
    }

    static inline std::string dir_;
    static inline HttpPeer *peer_ = nullptr;
};

TEST_F(RecordingThumbnailTest, FrameAtOneSecondMatchesFfmpegScaledIntoTheBox)
{
    expectLikeFfmpeg("plain.mp4", 316, 178);
}

TEST_F(RecordingThumbnailTest, DisplayMatrixTurnsThePicture)
{
    expectLikeFfmpeg("turned.mp4", 108, 192);
}

TEST_F(RecordingThumbnailTest, RefusedAddressesAndFilesOpenNothingElse)
{
    const int before = static_cast<int>(peer_->requests().size());
    for (const std::string url : {"file:///etc/passwd", "/etc/passwd", "concat:/etc/passwd|/etc/hosts",
                                  "subfile,,start,0,end,10,,:/etc/passwd", "ftp://127.0.0.1/x.mp4", ""}) {
        const RecordingThumbnailResult result = grab(url);
        EXPECT_FALSE(result.picture) << url;
        EXPECT_EQ(result.error, "only http and https addresses are opened") << url;
    }
    EXPECT_EQ(static_cast<int>(peer_->requests().size()), before);

    // Over http, only the MP4 demuxer may read what comes back, and an error status is no picture.
    for (const std::string path : {"/transport.mp4", "/missing.mp4", "/absent.mp4"}) {
        const RecordingThumbnailResult result = grab(peer_->url(path));
        EXPECT_FALSE(result.picture) << path;
        EXPECT_NE(result.error.find("could not be opened"), std::string::npos) << path << ": " << result.error;
        EXPECT_FALSE(result.redirectPossible) << path;
    }

    // A redirect is not followed, not even on the camera's own address.
    const int fetched = peer_->gets("/plain.mp4");
    const RecordingThumbnailResult moved = grab(peer_->url("/moved.mp4"));
    EXPECT_FALSE(moved.picture);
    EXPECT_NE(moved.error.find("could not be opened"), std::string::npos) << moved.error;
    EXPECT_TRUE(moved.redirectPossible) << "the caller is told it may have been a redirect";
    EXPECT_EQ(peer_->gets("/plain.mp4"), fetched);
}

TEST_F(RecordingThumbnailTest, UnreachableSilentAndCancelledFetchesEnd)
{
    const RecordingThumbnailResult refused =
        grab("http://127.0.0.1:" + std::to_string(pravelo::test::freeTcpPort()) + "/a.mp4");
    EXPECT_FALSE(refused.picture);
    EXPECT_NE(refused.error.find("Connection refused"), std::string::npos) << refused.error;

    // A peer that takes the connection and never answers: the I/O time-out ends the open.
    pravelo::test::FaultyServer silent(pravelo::test::FaultyServer::Mode::NeverAnswer);
    RecordingThumbnailRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/a.mp4";
    request.ioTimeoutUs = 300'000;
    const RecordingThumbnailResult timedOut = grabRecordingThumbnail(request);
    EXPECT_FALSE(timedOut.picture);
    EXPECT_FALSE(timedOut.error.empty());

    // A transfer far too slow to finish: the cancel flag ends it once it is under way.
    std::atomic<bool> cancel{false};
    RecordingThumbnailRequest slow;
    slow.url = peer_->url("/slow.mp4");
    slow.cancel = &cancel;
    std::thread canceller([&] {
        waitUntil([&] { return peer_->gets("/slow.mp4") > 0; });
        cancel = true;
    });
    const RecordingThumbnailResult cancelled = grabRecordingThumbnail(slow);
    canceller.join();
    EXPECT_FALSE(cancelled.picture);
    EXPECT_EQ(cancelled.error, "cancelled");
}

TEST(RecordingThumbnailGeometry, FitsTheBoxWithoutEnlarging)
{
    struct Case {
        int width, height, fittedWidth, fittedHeight;
    };
    for (const Case c : {Case{1920, 1080, 316, 178}, Case{1080, 1920, 108, 192}, Case{200, 100, 200, 100},
                         Case{4000, 10, 316, 1}, Case{0, 100, 0, 0}}) {
        const PictureSize fitted = fitWithin(c.width, c.height, 316, 192);
        EXPECT_EQ(fitted.width, c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.height, c.fittedHeight) << c.width << "x" << c.height;
    }
}

TEST(RecordingThumbnailGeometry, QuarterTurnsFollowTheDisplayMatrix)
{
    EXPECT_EQ(uprightQuarterTurns(nullptr), 0);
    // A matrix made for a clockwise angle is shown turned by that angle (ffmpeg shows the file
    // made above, whose matrix is that of -90, turned counter-clockwise).
    for (const auto &[angle, turns] : std::vector<std::pair<double, int>>{{0, 0}, {90, 1}, {180, 2}, {-90, 3}}) {
        int32_t matrix[9];
        av_display_rotation_set(matrix, angle);
        EXPECT_EQ(uprightQuarterTurns(matrix), turns) << angle;
    }
}

} // namespace
