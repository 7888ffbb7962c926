#include "output/material/MaterialImage.h"

#include <cstring>

namespace pravelo::output {

namespace {

// The rows of a picture already in the wanted layout copied into a matrix of cvType.
cv::Mat copyRows(const QImage &image, int cvType, size_t bytesPerRow)
{
    cv::Mat mat(image.height(), image.width(), cvType);
    for (int row = 0; row < image.height(); ++row)
        std::memcpy(mat.ptr(row), image.constScanLine(row), bytesPerRow);
    return mat;
}

} // namespace

cv::Mat cvMat(const QImage &image)
{
    if (image.isNull())
        return {};
    // Converting from a premultiplied picture divides the colours back out: straight alpha.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return copyRows(rgba, CV_8UC4, static_cast<size_t>(rgba.width()) * 4);
}

cv::Mat cvGrayscaleMat(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    return copyRows(grey, CV_8UC1, static_cast<size_t>(grey.width()));
}

QImage imageWithCVMat(const cv::Mat &mat)
{
    if (mat.empty() || mat.depth() != CV_8U)
        return {};
    QImage::Format format;
    switch (mat.channels()) {
    case 1: format = QImage::Format_Grayscale8; break;
    case 3: format = QImage::Format_RGB888; break;
    case 4: format = QImage::Format_RGBA8888; break;
    default: return {};
    }
    // Wrapping first and copying after leaves the picture independent of the matrix.
    return QImage(mat.data, mat.cols, mat.rows, static_cast<qsizetype>(mat.step), format).copy();
}

} // namespace pravelo::output
