#pragma once
// Pictures between Qt and the compositor's image matrices. The compositor reads an overlay as
// 8-bit RGBA, red first, with straight alpha whose fourth byte is each pixel's coverage; cvMat
// makes exactly that, so a half-transparent background or text without a background stays
// translucent or transparent in the output.

#include <QImage>

#include <opencv2/core/mat.hpp>

namespace pravelo::output {

// CV_8UC4, rows = height, columns = width, R G B A with straight alpha; empty for a null image.
cv::Mat cvMat(const QImage &image);
// CV_8UC1 of the same size: the picture's grey levels; empty for a null image.
cv::Mat cvGrayscaleMat(const QImage &image);
// A picture holding a copy of the matrix: 1 channel grey, 3 channels RGB, 4 channels RGBA (straight
// alpha); a null image for an empty matrix or another layout.
QImage imageWithCVMat(const cv::Mat &mat);

} // namespace pravelo::output
