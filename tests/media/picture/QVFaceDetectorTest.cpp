#include "media/ffmpeg/AVPtr.h"
#include "media/picture/QVFaceDetector.h"
#include "media/picture/QVStreamVideoScale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <atomic>
#include <thread>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace pravelo::media;

namespace {

#if defined(__SANITIZE_THREAD__)
// OpenCV's worker pool synchronises inside uninstrumented code, which ThreadSanitizer reports as
// races; with one OpenCV thread the only threads left are the ones these tests start.
const bool kOneOpenCvThread = (cv::setNumThreads(1), true);
#endif

// Reads a still picture (PNG, JPEG) as 8-bit BGR through FFmpeg's image decoders.
cv::Mat decodeStill(const char *path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return {};
    std::unique_ptr<AVFormatContext, decltype([](AVFormatContext *f) { avformat_close_input(&f); })> input(format);
    const AVCodecParameters *params = format->streams[0]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(params->codec_id);
    std::unique_ptr<AVCodecContext, decltype([](AVCodecContext *c) { avcodec_free_context(&c); })> decoder(
        avcodec_alloc_context3(codec));
    pravelo::media::AVPacketPtr packet = pravelo::media::makePacket();
    pravelo::media::AVFramePtr frame = pravelo::media::makeFrame();
    if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), params) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0 || av_read_frame(format, packet.get()) < 0
        || avcodec_send_packet(decoder.get(), packet.get()) < 0 || avcodec_send_packet(decoder.get(), nullptr) < 0
        || avcodec_receive_frame(decoder.get(), frame.get()) < 0)
        return {};
    cv::Mat bgra = avframeToBgraMat(frame.get()), bgr;
    if (!bgra.empty())
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

cv::Mat load(const char *path)
{
    cv::Mat image = decodeStill(path);
    EXPECT_FALSE(image.empty()) << path;
    return image;
}

// A detector slot of the test's own, loaded from the model named here and released at the end.
class OwnSlot {
public:
    explicit OwnSlot(const std::string &model)
    {
        setenv("PRAVELO_FACE_MODEL", model.c_str(), 1);
    }
    ~OwnSlot()
    {
        releaseFaceDetector(&state_);
        unsetenv("PRAVELO_FACE_MODEL");
    }
    FaceDetectorState **slot() { return &state_; }

private:
    FaceDetectorState *state_ = nullptr;
};

bool contains(const cv::Rect &outer, const cv::Rect &inner) { return (outer & inner) == inner; }

} // namespace

// Where the face is in each photo, checked by drawing the detector's box onto it: `core` is the
// part (eyes to mouth) every box must contain, `bound` the area no box may leave.
TEST(FaceDetector, FindsTheOneFaceInRealPhotos)
{
    struct Case { const char *name; cv::Mat image; cv::Rect core, bound; };
    const cv::Mat astronaut = load(PRAVELO_TEST_ASTRONAUT);
    cv::Mat wide; // the same photo stretched to 1280x720, as a camera picture would be scaled
    cv::resize(astronaut, wide, {1280, 720});
    cv::Mat framed(720, 1280, CV_8UC3, cv::Scalar(90, 90, 90)); // undistorted, small in a 16:9 picture
    cv::resize(astronaut, framed(cv::Rect(600, 300, 384, 384)), {384, 384});
    const Case cases[] = {
        {"astronaut", astronaut, {205, 105, 40, 45}, {160, 60, 130, 140}},
        {"astronaut 1280x720", wide, {513, 148, 100, 63}, {400, 84, 325, 197}},
        {"astronaut in a 16:9 picture", framed, {754, 379, 30, 34}, {720, 345, 98, 105}},
        {"messi", load(PRAVELO_TEST_MESSI), {228, 105, 15, 15}, {205, 75, 55, 60}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image = c.image.clone();
        QVFaceDetectResult result;
        ASSERT_TRUE(detectFacesCNN(faceDetectionResultBuffer(), image, result, 0));
        ASSERT_EQ(result.count, 1);
        ASSERT_EQ(result.faces.size(), 1u);
        const QVFaceBox &face = result.faces[0];
        const cv::Rect box(face.x, face.y, face.width, face.height);
        EXPECT_TRUE(contains(box, c.core)) << box;
        EXPECT_TRUE(contains(c.bound, box)) << box;
        EXPECT_EQ(face.index, 0);
        EXPECT_GE(face.confidence, 75);
        EXPECT_LE(face.confidence, 100);
        EXPECT_GT(result.elapsedMs, 0.0);
        // Eyes left and right of the nose, the mouth below it, all inside the box.
        const auto &p = face.landmarks;
        EXPECT_LT(p[0].x, p[2].x);
        EXPECT_GT(p[1].x, p[2].x);
        EXPECT_GT(p[3].y, p[2].y);
        EXPECT_EQ(p[3], p[4]);
        for (const cv::Point &point : p)
            EXPECT_TRUE(box.contains(point)) << point;
    }
}

TEST(FaceDetector, PicturesWithoutFacesGiveNone)
{
    cv::Mat noise(720, 1280, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::Mat blank(720, 1280, CV_8UC3, cv::Scalar(128, 128, 128));
    cv::Mat tiny(8, 8, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::Mat sliver(4, 2000, CV_8UC3, cv::Scalar(30, 60, 90));
    QVFaceDetectResult result;
    // The result is reused on purpose: earlier faces must not linger in it.
    cv::Mat astronaut = load(PRAVELO_TEST_ASTRONAUT);
    ASSERT_TRUE(detectFacesCNN(faceDetectionResultBuffer(), astronaut, result, 0));
    ASSERT_EQ(result.count, 1);
    for (cv::Mat *image : {&noise, &blank, &tiny, &sliver}) {
        ASSERT_TRUE(detectFacesCNN(faceDetectionResultBuffer(), *image, result, 0));
        EXPECT_EQ(result.count, 0);
        EXPECT_TRUE(result.faces.empty());
    }
    EXPECT_TRUE(faceDetectorAvailable());
}

TEST(FaceDetector, RefusesUnusableArguments)
{
    QVFaceDetectResult result;
    cv::Mat grey(64, 64, CV_8UC1, cv::Scalar(0));
    cv::Mat bgra(64, 64, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    cv::Mat empty;
    cv::Mat bgr(64, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    EXPECT_FALSE(detectFacesCNN(faceDetectionResultBuffer(), grey, result, 0));
    EXPECT_FALSE(detectFacesCNN(faceDetectionResultBuffer(), bgra, result, 0));
    EXPECT_FALSE(detectFacesCNN(faceDetectionResultBuffer(), empty, result, 0));
    EXPECT_FALSE(detectFacesCNN(nullptr, bgr, result, 0));
    EXPECT_FALSE(faceDetectorAvailable(nullptr));
}

TEST(FaceDetector, MissingOrBrokenModelTurnsDetectionOff)
{
    namespace fs = std::filesystem;
    const fs::path garbage = fs::temp_directory_path() / ("pravelo-face-" + std::to_string(::getpid()) + ".onnx");
    std::ofstream(garbage) << "this is not a network";
    for (const fs::path &model : {fs::path("/nonexistent/face.onnx"), garbage}) {
        SCOPED_TRACE(model.string());
        OwnSlot own(model.string());
        cv::Mat astronaut = load(PRAVELO_TEST_ASTRONAUT);
        QVFaceDetectResult result;
        result.count = 7;
        for (int i = 0; i < 2; ++i) { // the second call does not try (or log) again
            EXPECT_TRUE(detectFacesCNN(own.slot(), astronaut, result, 0));
            EXPECT_EQ(result.count, 0);
        }
        EXPECT_FALSE(faceDetectorAvailable(own.slot()));
    }
    fs::remove(garbage);

    // The variable also points a slot at a good model.
    OwnSlot own(PRAVELO_TEST_FACE_MODEL);
    EXPECT_TRUE(faceDetectorAvailable(own.slot()));
}

TEST(FaceDetector, DrawFlagsDrawIntoThePicture)
{
    const cv::Mat original = load(PRAVELO_TEST_ASTRONAUT);
    for (int flags : {0, kFaceDrawBox, kFaceDrawConfidence, kFaceDrawLandmarks,
                      kFaceDrawBox | kFaceDrawConfidence | kFaceDrawLandmarks}) {
        SCOPED_TRACE(flags);
        cv::Mat image = original.clone();
        QVFaceDetectResult result;
        ASSERT_TRUE(detectFacesCNN(faceDetectionResultBuffer(), image, result, flags));
        ASSERT_EQ(result.count, 1);
        const QVFaceBox &f = result.faces[0];
        cv::Mat diff;
        cv::absdiff(image, original, diff);
        cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
        auto changed = [&](const cv::Rect &r) { return cv::countNonZero(diff(r)) > 0; };
        // The box's top edge, the nose tip, and the band above the box where the text goes.
        EXPECT_EQ(changed({f.x + f.width / 2, f.y, 1, 1}), (flags & kFaceDrawBox) != 0);
        EXPECT_EQ(changed({f.landmarks[2], cv::Size(1, 1)}), (flags & kFaceDrawLandmarks) != 0);
        EXPECT_EQ(changed({f.x, f.y - 16, 30, 12}), (flags & kFaceDrawConfidence) != 0);
    }
}

TEST(FaceDetector, ConcurrentCallersGetTheSameAnswers)
{
    const cv::Mat astronaut = load(PRAVELO_TEST_ASTRONAUT);
    const cv::Mat messi = load(PRAVELO_TEST_MESSI);
    auto detect = [](const cv::Mat &picture) {
        cv::Mat image = picture.clone();
        QVFaceDetectResult result;
        detectFacesCNN(faceDetectionResultBuffer(), image, result, 0);
        return result;
    };
    const QVFaceDetectResult a = detect(astronaut), m = detect(messi);
    ASSERT_EQ(a.count, 1);
    ASSERT_EQ(m.count, 1);
    auto same = [](const QVFaceDetectResult &x, const QVFaceDetectResult &y) {
        return x.count == y.count && x.faces[0].x == y.faces[0].x && x.faces[0].y == y.faces[0].y
               && x.faces[0].width == y.faces[0].width && x.faces[0].confidence == y.faces[0].confidence
               && x.faces[0].landmarks == y.faces[0].landmarks;
    };
    std::atomic<int> mismatches{0};
    auto worker = [&](const cv::Mat &picture, const QVFaceDetectResult &expected) {
        for (int i = 0; i < 3; ++i)
            if (!same(detect(picture), expected))
                ++mismatches;
    };
    std::thread t1(worker, std::cref(astronaut), std::cref(a));
    std::thread t2(worker, std::cref(messi), std::cref(m));
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches.load(), 0);
}
