/*
 * Tells the base pipeline which planes to upload for each picture layout, at what size and in
 * which texel layout. The base calls these hooks during uploadTexture, and a failed upload ends
 * that draw.
 */
#include "output/render/MRMetalPipelines.h"

namespace pravelo::output {

namespace {

// An odd last column or row has its chroma sample too: 5 pixels need 3, 4 need 2.
int halfUp(int value) { return (value + 1) / 2; }

} // namespace

bool MRMetalBGRAPipeline::uploadPlanes(const media::PixelBuffer &pixels)
{
    return uploadPlane(0, pixels, 0, TextureLayout::BGRA8, pixels.width, pixels.height);
}

bool MRMetalNV12Pipeline::uploadPlanes(const media::PixelBuffer &pixels)
{
    // Both planes or neither: a luma texture with last frame's chroma would show wrong colours.
    return uploadPlane(0, pixels, 0, TextureLayout::R8, pixels.width, pixels.height) &&
           uploadPlane(1, pixels, 1, TextureLayout::RG8, halfUp(pixels.width), halfUp(pixels.height));
}

bool MRMetalYUV420PPipeline::uploadPlanes(const media::PixelBuffer &pixels)
{
    const int chromaWidth = halfUp(pixels.width), chromaHeight = halfUp(pixels.height);
    return uploadPlane(0, pixels, 0, TextureLayout::R8, pixels.width, pixels.height) &&
           uploadPlane(1, pixels, 1, TextureLayout::R8, chromaWidth, chromaHeight) &&
           uploadPlane(2, pixels, 2, TextureLayout::R8, chromaWidth, chromaHeight);
}

bool MRMetalUYVY422Pipeline::uploadPlanes(const media::PixelBuffer &pixels)
{
    // A texel holds two lumas and their shared chroma, not a colour, so neighbours must not be
    // blended. A width of 641 gives 321 texels.
    return uploadPlane(0, pixels, 0, TextureLayout::RGBA8, halfUp(pixels.width), pixels.height, true);
}

std::optional<ColorConversion> MRMetalUYVY422Pipeline::createMatrix(const VideoPixelBuffer &buffer) const
{
    return packedConversionFor(buffer.tags);
}

void MRMetalUYVY422Pipeline::setExtraUniforms(QOpenGLShaderProgram &program, const media::PixelBuffer &pixels)
{
    program.setUniformValue("lumaFirst", lumaFirst() ? 1 : 0);
    // The texture's width cannot tell 641 pixels from 642, so the shader gets the real one.
    program.setUniformValue("pictureWidth", pixels.width);
}

} // namespace pravelo::output
