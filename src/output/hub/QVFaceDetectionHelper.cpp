/*
 * Finds a face in a decoded frame and gives back its box, or a crop around it, in frame pixels.
 * Both faceDectectWithFrame overloads go through bestFace, which has bgrCopy shrink the frame and
 * bestFaceIn search the copy. Failure travels up as an empty matrix or nullopt and ends as an
 * empty QRectF.
 */
#include "output/hub/QVFaceDetectionHelper.h"

#include "media/picture/QVStreamVideoScale.h"

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include <cmath>

namespace pravelo::output {

QSize QVFaceDetectionHelper::analysedSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // 1920 x 1080 gives 120 x 67 (67.5 truncated). A very flat picture such as 1300 x 10 truncates
    // to height 0, which bgrCopy then rejects as an empty size.
    return QSize(kDetectionWidth, static_cast<int>(std::trunc(height * double(kDetectionWidth) / width)));
}

int QVFaceDetectionHelper::foundMaxConfidence(const media::QVFaceDetectResult &result)
{
    int best = -1;
    int32_t highest = 0;
    for (size_t i = 0; i < result.faces.size(); ++i) {
        // Strictly greater keeps the earlier face on a tie: confidences 40, 90, 90 give index 1.
        if (result.faces[i].confidence > highest) {
            highest = result.faces[i].confidence;
            best = static_cast<int>(i);
        }
    }
    return best;
}

QRectF QVFaceDetectionHelper::toSource(const media::QVFaceBox &box, int sourceWidth)
{
    // One factor serves both axes because the analysed height follows the width. For a 1920 wide
    // source it is 16, so x 10 becomes 160.
    const double factor = sourceWidth / double(kDetectionWidth);
    return QRectF(box.x * factor, box.y * factor, box.width * factor, box.height * factor);
}

QRectF QVFaceDetectionHelper::drawFaceRectangle(int x, int y, int width, int height, double cropWidth,
                                                double cropHeight, double sourceWidth, double sourceHeight)
{
    const double centreX = (2 * x + width) / 2.0;
    const double centreY = (2 * y + height) / 2.0;
    // Works on one axis. With crop 400 and source 1920, centre 100 gives -100, moved to 0; centre
    // 1800 gives 1600, moved back to 1520.
    const auto place = [](double centre, double crop, double source) {
        double start = centre - crop / 2.0;
        if (start < 0)
            start = 0;
        if (start + crop > source)
            start = source - crop;
        return start;
    };
    return QRectF(place(centreX, cropWidth, sourceWidth), place(centreY, cropHeight, sourceHeight), cropWidth,
                  cropHeight);
}

cv::Mat QVFaceDetectionHelper::bgrCopy(const AVFrame *frame, QSize size)
{
    if (!frame || size.isEmpty())
        return {};
    const cv::Mat bgra = media::avframeToBgraMatScaled(frame, size.width(), size.height());
    if (bgra.empty())
        return {};
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

std::optional<media::QVFaceBox> QVFaceDetectionHelper::bestFaceIn(cv::Mat &bgr)
{
    media::QVFaceDetectResult result;
    // A failed detection is reported the same way as a picture without faces.
    if (!media::detectFacesCNN(media::faceDetectionResultBuffer(), bgr, result, 0))
        return std::nullopt;
    const int best = foundMaxConfidence(result);
    if (best < 0)
        return std::nullopt;
    return result.faces[static_cast<size_t>(best)];
}

std::optional<media::QVFaceBox> QVFaceDetectionHelper::bestFace(const AVFrame *frame)
{
    if (!frame)
        return std::nullopt;
    cv::Mat bgr = bgrCopy(frame, analysedSize(frame->width, frame->height));
    if (bgr.empty())
        return std::nullopt;
    return bestFaceIn(bgr);
}

QRectF QVFaceDetectionHelper::faceDectectWithFrame(const AVFrame *frame)
{
    const auto face = bestFace(frame);
    // A face exists only when frame was not null, so frame->width may be read here.
    return face ? toSource(*face, frame->width) : QRectF();
}

QRectF QVFaceDetectionHelper::faceDectectWithFrame(const AVFrame *frame, double cropWidth, double cropHeight)
{
    const auto face = bestFace(frame);
    if (!face)
        return {};
    // The casts below drop the fraction before the centre is worked out: 106.67 becomes 106.
    const QRectF box = toSource(*face, frame->width);
    return drawFaceRectangle(static_cast<int>(box.x()), static_cast<int>(box.y()), static_cast<int>(box.width()),
                             static_cast<int>(box.height()), cropWidth, cropHeight, frame->width, frame->height);
}

} // namespace pravelo::output
