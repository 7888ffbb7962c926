/*
 * Picks the YCbCr to RGB coefficients and offset from a picture's colour tags. The tags are
 * reduced to a matrix family and a range, and both select one entry of a fixed table.
 */
#include "output/render/ColorConversion.h"

namespace pravelo::output {

ColorTags ColorTags::of(const AVFrame *frame)
{
    if (!frame)
        return {};
    // An unspecified range counts as full here, unlike the default of an empty ColorTags, which is
    // limited.
    return {frame->colorspace, frame->color_range != AVCOL_RANGE_MPEG};
}

bool isBT601(AVColorSpace matrix)
{
    return matrix == AVCOL_SPC_SMPTE170M || matrix == AVCOL_SPC_BT470BG;
}

ColorConversion createMatrix(ColorMatrixType type, bool videoRange)
{
    ColorConversion c;
    c.type = type;
    switch (type) {
    case ColorMatrixType::BT709Video: c.matrix = {1.164f, 1.164f, 1.164f, 0, -0.213f, 2.112f, 1.793f, -0.533f, 0}; break;
    case ColorMatrixType::BT601Full: c.matrix = {1, 1, 1, 0, -0.343f, 1.765f, 1.4f, -0.711f, 0}; break;
    case ColorMatrixType::BT601Video: c.matrix = {1.164f, 1.164f, 1.164f, 0, -0.391f, 2.017f, 1.596f, -0.812f, 0}; break;
    case ColorMatrixType::BT709Full: c.matrix = {1, 1, 1, 0, -0.1873f, 1.8556f, 1.5748f, -0.4681f, 0}; break;
    }
    // The offset follows videoRange and not type, so callers must pass a matching pair. In video
    // range, luma 16/255 maps to 0 and 235/255 to about 1 after the 1.164 scaling.
    c.offset = {videoRange ? -16.0f / 255.0f : 0.0f, -0.5f, -0.5f, 0};
    return c;
}

ColorConversion conversionFor(const ColorTags &tags)
{
    // Coefficients and offset both follow the range: video-range scaling without the -16/255
    // offset (or the other way round) greys the blacks and clips the whites.
    const bool video = !tags.fullRange;
    if (isBT601(tags.matrix))
        return createMatrix(video ? ColorMatrixType::BT601Video : ColorMatrixType::BT601Full, video);
    return createMatrix(video ? ColorMatrixType::BT709Video : ColorMatrixType::BT709Full, video);
}

ColorConversion packedConversionFor(const ColorTags &tags)
{
    ColorTags tagged = tags;
    // Only a missing matrix is replaced; a picture tagged BT.709 keeps its own coefficients.
    if (tagged.matrix == AVCOL_SPC_UNSPECIFIED)
        tagged.matrix = AVCOL_SPC_SMPTE170M;
    return conversionFor(tagged);
}

} // namespace pravelo::output
