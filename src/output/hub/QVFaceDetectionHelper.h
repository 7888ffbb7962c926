#pragma once
// Finds the most confident face in a picture for face tracking and reports it in the picture's
// own pixels. The picture is analysed 120 pixels wide (height trunc(h x 120 / w)), converted
// straight from its own format into the detector's 8-bit BGR matrix; the box found is scaled back
// by width / 120.0.
//
// Threads: the detector's state is process-wide, so only the hub's media thread detects.

#include "media/picture/QVFaceDetector.h"

#include <QRectF>
#include <QSize>

#include <optional>

struct AVFrame;
namespace cv {
class Mat;
}

namespace pravelo::output {

class QVFaceDetectionHelper {
public:
    static constexpr int kDetectionWidth = 120;

    // The size a width x height picture is analysed at; empty for an empty picture.
    static QSize analysedSize(int width, int height);
    // The first face of the highest confidence above 0; -1 when there is none.
    static int foundMaxConfidence(const media::QVFaceDetectResult &result);
    // A box of the analysed picture in pixels of a picture `sourceWidth` wide.
    static QRectF toSource(const media::QVFaceBox &box, int sourceWidth);
    // A crop of cropWidth x cropHeight centred on the face box, moved inside the source (the left
    // and top edges first, so a crop wider than the source starts left of it).
    static QRectF drawFaceRectangle(int x, int y, int width, int height, double cropWidth, double cropHeight,
                                    double sourceWidth, double sourceHeight);

    // The best face in source pixels; empty when there is no picture or no face.
    QRectF faceDectectWithFrame(const AVFrame *frame);
    // A crop of the given size centred on the best face; empty when no face is found.
    QRectF faceDectectWithFrame(const AVFrame *frame, double cropWidth, double cropHeight);

    // The picture as 8-bit BGR at `size`; empty when it cannot be converted.
    static cv::Mat bgrCopy(const AVFrame *frame, QSize size);
    // The best face of an 8-bit BGR picture (or of a part of one), in its pixels.
    static std::optional<media::QVFaceBox> bestFaceIn(cv::Mat &bgr);

private:
    // The best face's box in the analysed picture, when there is one.
    std::optional<media::QVFaceBox> bestFace(const AVFrame *frame);
};

} // namespace pravelo::output
