#pragma once
// Pictures with a face at a chosen size and place, made from the two test photos: a grey picture
// with the photo's head pasted in, and where its face lies. For the face search's tests and its
// benchmark.

#include "media/picture/QVStreamVideoScale.h"
#include "output/hub/FaceTrackingSearch.h"
#include "support/PeerProcess.h"

#include <QRectF>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace pravelo::test {

using pravelo::media::FrameWithBufferPtr;
using pravelo::output::FaceTrackingSearch;

struct Photo {
    cv::Mat bgr;
    QRectF face; // photo pixels
};

// The photo at its own size as BGR, with its face as the search finds it; no picture when ffmpeg
// cannot read it.
inline Photo loadPhoto(const char *path, int width, int height)
{
    QTemporaryDir dir;
    const std::string raw = (dir.path() + "/photo.bgr").toStdString();
    pravelo::test::runWithInput({"ffmpeg", "-v", "error", "-y", "-i", path, "-vf",
                                 "scale=" + std::to_string(width) + ":" + std::to_string(height), "-pix_fmt", "bgr24",
                                 "-f", "rawvideo", raw},
                                "/dev/null");
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Photo photo;
    if (bytes.size() != size_t(width) * height * 3)
        return photo;
    photo.bgr = cv::Mat(height, width, CV_8UC3, const_cast<char *>(bytes.data())).clone();
    FrameWithBufferPtr frame(pravelo::media::matToI420Frame(photo.bgr));
    FaceTrackingSearch search;
    for (int i = 0; i < 40 && photo.face.isEmpty(); ++i)
        photo.face = search.analyse(frame.get());
    return photo;
}

inline const Photo &astronaut()
{
    static const Photo photo = loadPhoto(PRAVELO_TEST_ASTRONAUT, 512, 512);
    return photo;
}

inline const Photo &messi()
{
    static const Photo photo = loadPhoto(PRAVELO_TEST_MESSI, 548, 342);
    return photo;
}

struct Scene {
    FrameWithBufferPtr frame;
    QRectF face; // where the photo's face lies in the picture
};

// A grey width x height picture with the photo's head scaled so that its face is `part` of the
// width, centred at (cx, cy) (parts of the width and height).
inline Scene scene(const Photo &photo, int width, int height, double part, double cx, double cy)
{
    const double k = part * width / photo.face.width();
    const double side = std::min({2.2 * photo.face.width(), double(photo.bgr.cols), double(photo.bgr.rows)});
    const QPointF fc = photo.face.center();
    const cv::Rect region(int(std::clamp(fc.x() - side / 2, 0.0, photo.bgr.cols - side)),
                          int(std::clamp(fc.y() - side / 2, 0.0, photo.bgr.rows - side)), int(side), int(side));
    cv::Mat head;
    cv::resize(photo.bgr(region), head, {}, k, k, cv::INTER_AREA);
    cv::Mat canvas(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
    const cv::Point at(int(cx * width - head.cols / 2.0), int(cy * height - head.rows / 2.0));
    const cv::Rect inside = cv::Rect(at, head.size()) & cv::Rect(0, 0, width, height);
    if (!inside.empty())
        head(inside - at).copyTo(canvas(inside));
    Scene made;
    made.frame.reset(pravelo::media::matToI420Frame(canvas));
    made.face = QRectF(at.x + (photo.face.x() - region.x) * k, at.y + (photo.face.y() - region.y) * k,
                       photo.face.width() * k, photo.face.height() * k);
    return made;
}

} // namespace pravelo::test
