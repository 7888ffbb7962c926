/*
 * Drives CoreMediaSinkStream against a scripted device and checks when pictures reach the camera's
 * queue. start() finds the device and its streams, starts the stream and copies its queue;
 * render() then asks whether the camera is ready, makes a buffer and format when the size changes,
 * and enqueues the picture or restarts a full stream. Tests alter the script through change() and
 * read the outcome from counts() and records(). A picture that brings a new size is dropped, so
 * sending one takes two calls.
 */
#include <gtest/gtest.h>

#include "output/virtualcamera/CoreMediaSinkStream.h"
#include "support/VirtualCameraTestSupport.h"

using namespace pravelo;
using namespace pravelo::output;
using platform::FileVirtualCameraScript;
using platform::ListFailure;
using test::BgraPicture;
using test::RecordingDevice;

namespace {

class SinkStreamTest : public ::testing::Test {
protected:
    RecordingDevice recording;
    // Built from recording.device, so recording must stay declared above it.
    CoreMediaSinkStream sink{recording.device};
    BgraPicture large{1280, 720};
    BgraPicture small{640, 360};

    // Sends pictures; the first of a size only makes the buffer.
    void send(const BgraPicture &picture, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            sink.render(picture.image());
    }
};

} // namespace

TEST_F(SinkStreamTest, FindsOnlyOurCardOnTheLoopbackDriver)
{
    struct Case {
        const char *name;
        std::vector<platform::VirtualCameraDeviceInfo> devices;
        ListFailure failure;
        std::optional<std::uint32_t> found;
    };
    // Both spoiled devices start as good ones and have a single field changed, so a search that
    // checks only the driver or only the card accepts one of them.
    auto uvc = platform::scriptedVirtualCamera(3);
    uvc.driver = "uvcvideo";
    auto other = platform::scriptedVirtualCamera(4);
    other.card = "Integrated Camera";
    // In the last two cases our camera is present but listing the devices fails, which must count
    // as not found.
    const Case cases[] = {
        {"no device", {}, ListFailure::None, std::nullopt},
        {"our card on uvcvideo", {uvc}, ListFailure::None, std::nullopt},
        {"another camera", {other}, ListFailure::None, std::nullopt},
        {"our node after others", {other, uvc, platform::scriptedVirtualCamera(9)}, ListFailure::None, 9u},
        {"size query fails", {platform::scriptedVirtualCamera(9)}, ListFailure::Size, std::nullopt},
        {"data read fails", {platform::scriptedVirtualCamera(9)}, ListFailure::Data, std::nullopt},
    };
    for (const Case &c : cases) {
        recording.change([&](FileVirtualCameraScript &script) {
            script.devices = c.devices;
            script.deviceListFailure = c.failure;
        });
        CoreMediaSinkStream stream(recording.device); // ids once found are kept: a fresh one each
        EXPECT_EQ(stream.findCameraExtensionDeviceID(), c.found) << c.name;
        // start() must succeed exactly when the search does.
        EXPECT_EQ(stream.start(), c.found.has_value()) << c.name;
    }
}

TEST_F(SinkStreamTest, StartsOnlyWithExactlyTwoStreams)
{
    // The good count comes last, each on a device of its own, so no case inherits ids or a running
    // stream.
    for (const int streams : {0, 1, 3, 2}) {
        RecordingDevice fresh;
        fresh.change([&](FileVirtualCameraScript &script) { script.streamCount = streams; });
        CoreMediaSinkStream stream(fresh.device);
        EXPECT_EQ(stream.start(), streams == 2) << streams;
        EXPECT_EQ(stream.isStarting(), streams == 2);
        // The first call makes the buffer and the second is enqueued, which gives 1 with two
        // streams. After a failed start both calls must do nothing.
        stream.render(large.image());
        stream.render(large.image());
        EXPECT_EQ(fresh.device->counts().enqueued, streams == 2 ? 1 : 0) << streams;
    }
}

TEST_F(SinkStreamTest, SendsOnlyWhileTheCameraAnswersReady)
{
    struct Case {
        bool hasJust;
        const char *reply;
        bool sent;
    };
    // The reply must be exactly "sc=1": a trailing space is refused, and the right reply counts
    // for nothing when the device lacks the property.
    const Case cases[] = {{true, "sc=1", true}, {true, "sc=0", false}, {true, "", false},
                          {true, "sc=1 ", false}, {false, "sc=1", false}};
    for (const Case &c : cases) {
        RecordingDevice fresh;
        fresh.change([&](FileVirtualCameraScript &script) {
            script.hasJust = c.hasJust;
            script.justReply = c.reply;
        });
        CoreMediaSinkStream stream(fresh.device);
        ASSERT_TRUE(stream.start());
        for (int i = 0; i < 3; ++i)
            stream.render(large.image());
        // Of three pictures the first makes the buffer, so two are sent.
        EXPECT_EQ(fresh.device->counts().enqueued, c.sent ? 2 : 0) << c.reply;
        // Readiness is asked before anything else, so a camera that is not ready does not even get
        // a format request.
        EXPECT_EQ(fresh.device->counts().formatRequests, c.sent ? 1 : 0) << "the stream is never touched";
        EXPECT_EQ(stream.justProperty(), c.sent);
    }
}

TEST_F(SinkStreamTest, EachChangeOfSizeDropsOnePicture)
{
    ASSERT_TRUE(sink.start());
    // large large small small large: the first of each run only makes the buffer.
    send(large, 2);
    send(small, 2);
    send(large);
    const auto records = recording.records();
    // Five pictures give two records. The last large one is dropped too, because the buffer made
    // for the first size was replaced by the small one.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::make_pair(records[0].width, records[0].height), std::make_pair(1280, 720));
    EXPECT_EQ(std::make_pair(records[1].width, records[1].height), std::make_pair(640, 360));
    for (const auto &record : records) {
        EXPECT_EQ(record.pixelFormat, platform::kPixelFormatYU12);
        // YU12 takes one and a half bytes per pixel at these even sizes: 1280 * 720 * 3 / 2 =
        // 1382400.
        EXPECT_EQ(record.bytes.size(), platform::yu12PictureBytes(record.width, record.height));
    }
    // Times must rise strictly, so two pictures may not share one.
    EXPECT_LT(records[0].hostTimeNs, records[1].hostTimeNs);
}

TEST_F(SinkStreamTest, SizeTheStreamRefusesIsNeverWritten)
{
    recording.change([](FileVirtualCameraScript &script) { script.refusedSizes = {{640, 360}}; });
    ASSERT_TRUE(sink.start());
    // Three tries show that the refusal holds for later pictures of the size, not just for the one
    // that makes the buffer.
    send(small, 3);
    EXPECT_EQ(recording.device->counts().enqueued, 0);
    // A refused size does not end the stream: the next size works without a new start, again at
    // the cost of its first picture.
    send(large, 2);
    ASSERT_EQ(recording.records().size(), 1u);
    EXPECT_EQ(recording.records()[0].width, 1280);
}

TEST_F(SinkStreamTest, FullQueueRestartsTheStreamAndDropsThePicture)
{
    // The limit is inclusive: 1.0 and anything above it is full, while 0.99 still takes a picture.
    for (const double fullness : {1.0, 0.99, 1.5}) {
        RecordingDevice fresh;
        CoreMediaSinkStream stream(fresh.device);
        ASSERT_TRUE(stream.start());
        stream.render(large.image()); // makes the buffer
        // Set only after the buffer exists, so that the next picture gets as far as the queue.
        fresh.change([&](FileVirtualCameraScript &script) { script.fullness = fullness; });
        stream.render(large.image());
        const auto counts = fresh.device->counts();
        const bool full = fullness >= 1.0;
        EXPECT_EQ(counts.enqueued, full ? 0 : 1) << fullness;
        // A restart is one stop and one more start, and the queue is copied again, so starts and
        // queue copies go from 1 to 2.
        EXPECT_EQ(counts.stops, full ? 1 : 0) << fullness;
        EXPECT_EQ(counts.starts, full ? 2 : 1) << fullness;
        EXPECT_EQ(counts.queueCopies, full ? 2 : 1) << fullness;
        EXPECT_TRUE(stream.isStarting());
    }
}

TEST_F(SinkStreamTest, RestartThatFailsLeavesTheStreamIdleUntilTheNextStart)
{
    ASSERT_TRUE(sink.start());
    send(large);
    recording.change([](FileVirtualCameraScript &script) {
        script.fullness = 1.0;
        // Set after the first start has succeeded, so the one failure falls on the restart caused
        // by the full queue.
        script.failingStarts = 1;
    });
    send(large);
    EXPECT_FALSE(sink.isStarting());
    recording.change([](FileVirtualCameraScript &script) { script.fullness = 0.0; });
    // The scripted failure is used up, so this start succeeds.
    EXPECT_TRUE(sink.start());
    send(large);
    // One call is enough here: the buffer and format made before the failed restart are still in
    // use.
    EXPECT_EQ(recording.device->counts().enqueued, 1);
}

TEST_F(SinkStreamTest, SecondStartCopiesANewQueueWithTheSameIds)
{
    ASSERT_TRUE(sink.start());
    const auto device = sink.deviceId();
    const auto stream = sink.streamId();
    // With the list emptied, a second search would find nothing, so the start below can only
    // succeed with the kept ids.
    recording.change([](FileVirtualCameraScript &script) { script.devices.clear(); });
    ASSERT_TRUE(sink.start()) << "ids once found are kept";
    EXPECT_EQ(sink.deviceId(), device);
    EXPECT_EQ(sink.streamId(), stream);
    const auto counts = recording.device->counts();
    // Starting again without a stop is allowed and reaches the device each time.
    EXPECT_EQ(counts.starts, 2);
    EXPECT_EQ(counts.queueCopies, 2);
    EXPECT_EQ(counts.lastStartedDevice, *device);
    EXPECT_EQ(counts.lastStartedStream, *stream);
}

TEST_F(SinkStreamTest, FailedStartKeepsIdsAndStaysIdle)
{
    recording.change([](FileVirtualCameraScript &script) { script.failingStarts = 1; });
    EXPECT_FALSE(sink.start());
    EXPECT_FALSE(sink.isStarting());
    // The ids are found before the stream is started, so they survive the failure and the retry
    // can use them.
    EXPECT_TRUE(sink.deviceId().has_value());
    EXPECT_TRUE(sink.start());
}

TEST_F(SinkStreamTest, QueueThatCannotBeCopiedDropsEveryPicture)
{
    recording.change([](FileVirtualCameraScript &script) { script.queueCopyFails = true; });
    // start() reports success even without a queue; the pictures are then dropped one by one.
    EXPECT_TRUE(sink.start());
    send(large, 3);
    EXPECT_EQ(recording.device->counts().enqueued, 0);
}

TEST_F(SinkStreamTest, StopStopsTheStreamOnceAndKeepsTheIds)
{
    ASSERT_TRUE(sink.start());
    sink.stop();
    sink.stop();
    EXPECT_FALSE(sink.isStarting());
    // The second stop() finds the stream idle and does not reach the device.
    EXPECT_EQ(recording.device->counts().stops, 1);
    EXPECT_TRUE(sink.streamId().has_value());
}

TEST_F(SinkStreamTest, PixelBufferIsWrittenUnchangedOnlyInItsOwnFormat)
{
    ASSERT_TRUE(sink.start());
    auto buffer = VirtualCameraPixelBuffer::create(1280, 720);
    ASSERT_TRUE(buffer->draw(large.image()));
    // Left undrawn: the test compares bytes, so the contents it was created with will do.
    auto other = VirtualCameraPixelBuffer::create(640, 360);
    sink.render(&*buffer); // makes the format
    sink.render(&*buffer);
    sink.render(&*other);  // another size: the format is made anew, this buffer dropped
    sink.render(&*other);
    // The cast picks the pixel buffer overload. A null buffer is ignored and adds no record.
    sink.render(static_cast<const VirtualCameraPixelBuffer *>(nullptr));
    const auto records = recording.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].bytes, buffer->bytes());
    EXPECT_EQ(records[1].bytes, other->bytes());
}

TEST(VirtualCameraPixelBuffer, SizesThatCannotBeMade)
{
    // Zero, negative and too large sizes are refused by returning nothing.
    for (const auto &[w, h] : std::vector<std::pair<int, int>>{{0, 720}, {1280, -1}, {8193, 720}})
        EXPECT_FALSE(VirtualCameraPixelBuffer::create(w, h)) << w << "x" << h;
    auto odd = VirtualCameraPixelBuffer::create(3, 3);
    ASSERT_TRUE(odd);
    // Odd sizes round the chroma planes up: 3 * 3 = 9 luma bytes plus two planes of 2 * 2 make 17.
    EXPECT_EQ(odd->bytes().size(), 17u);
    BgraPicture picture(3, 3);
    EXPECT_TRUE(odd->draw(picture.image()));
    EXPECT_TRUE(odd->draw(picture.image().mirroredLeftToRight()));
    // A row of three BGRA pixels needs 12 bytes, so a stride of 8 would make rows overlap.
    auto bad = picture.image();
    bad.strideBytes = 8; // shorter than a row
    EXPECT_FALSE(odd->draw(bad));
    // draw() does not scale: a picture of another size is refused.
    EXPECT_FALSE(odd->draw(BgraPicture(4, 3).image()));
}
