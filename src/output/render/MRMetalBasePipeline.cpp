/*
 * Draws one picture as a textured quad. A caller sets the transform and the quad's ratio first;
 * uploadTexture then makes the GL objects on first use, has the subclass upload its planes,
 * refreshes the colour constants and uniforms, and draws. Texture storage, vertex data and colour
 * constants are kept between pictures and remade when what they were made from changes. A program
 * that fails to build is not tried again.
 */
#include "output/render/MRMetalBasePipeline.h"

#include "output/render/MRMetalShaders.h"
#include "platform/Log.h"

#include <QOpenGLContext>

#include <cmath>

namespace pravelo::output {

namespace {

struct GLTextureFormat {
    GLint internal;
    GLenum format;
    int bytesPerTexel;
};

GLTextureFormat glFormat(MRMetalBasePipeline::TextureLayout layout)
{
    using Layout = MRMetalBasePipeline::TextureLayout;
    switch (layout) {
    case Layout::R8: return {GL_R8, GL_RED, 1};
    case Layout::RG8: return {GL_RG8, GL_RG, 2};
    case Layout::RGBA8: return {GL_RGBA8, GL_RGBA, 4};
    case Layout::BGRA8: break;
    }
    // Stored as RGBA8 with the source read as BGRA, so the shader finds red in .r without
    // swapping.
    return {GL_RGBA8, GL_BGRA, 4};
}

} // namespace

MRMetalBasePipeline::MRMetalBasePipeline() = default;

MRMetalBasePipeline::~MRMetalBasePipeline()
{
    if (!glReady_ || !QOpenGLContext::currentContext())
        return;
    for (Texture &texture : textures_) {
        if (texture.id)
            glDeleteTextures(1, &texture.id);
    }
    vertexArray_.destroy();
    vertexBuffer_.destroy();
}

void MRMetalBasePipeline::updateVertexRatio(Float2 ratio)
{
    // The count is tested too, so a first call builds the quad even if its ratio equals the
    // initial vertexRatio_.
    if (numVertices_ > 0 && ratio == vertexRatio_)
        return;
    vertexRatio_ = ratio;
    const float rx = ratio.x, ry = ratio.y;
    // Texture row 0 is the picture's top row, so the quad's upper edge (+ry) takes v = 0.
    vertices_ = {QuadVertex{{-rx, -ry, 0, 1}, {0, 1}}, QuadVertex{{rx, -ry, 0, 1}, {1, 1}},
                 QuadVertex{{-rx, ry, 0, 1}, {0, 0}}, QuadVertex{{rx, ry, 0, 1}, {1, 0}}};
    numVertices_ = 4;
    verticesDirty_ = true;
}

void MRMetalBasePipeline::updateMVP(const Float4x4 &mvp) { mvp_ = mvp; }

std::optional<ColorConversion> MRMetalBasePipeline::createMatrix(const VideoPixelBuffer &buffer) const
{
    return conversionFor(buffer.tags);
}

bool MRMetalBasePipeline::uploadPlane(int index, const media::PixelBuffer &pixels, int plane, TextureLayout layout,
                                      int width, int height, bool nearest)
{
    const GLTextureFormat f = glFormat(layout);
    // GL_UNPACK_ROW_LENGTH counts texels, so a stride must be a whole number of them: 2560 bytes
    // of RGBA8 are 640 texels and serve widths up to 640.
    if (plane >= pixels.planeCount || width < 1 || height < 1 || height > pixels.planeHeights[plane] ||
        pixels.strides[plane] % f.bytesPerTexel != 0 || pixels.strides[plane] / f.bytesPerTexel < width) {
        return false;
    }
    Texture &texture = textures_[index];
    glActiveTexture(GL_TEXTURE0 + index);
    if (!texture.id) {
        glGenTextures(1, &texture.id);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, texture.id);
    const GLint filter = nearest || pixelForPixel_ ? GL_NEAREST : GL_LINEAR;
    // The stored filter starts at 0, which matches neither value, so a new texture gets both
    // filters set. OpenGL's default minifying filter wants mipmaps, which are not made here.
    if (texture.filter != filter) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        texture.filter = filter;
    }
    // The row length alone sets the spacing; an alignment of 4 would step 644 bytes for an R8 row
    // of 641.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels.strides[plane] / f.bytesPerTexel);
    const uint8_t *data = pixels.planes[plane].data();
    if (texture.width != width || texture.height != height || texture.layout != layout) {
        glTexImage2D(GL_TEXTURE_2D, 0, f.internal, width, height, 0, f.format, GL_UNSIGNED_BYTE, data);
        texture.width = width;
        texture.height = height;
        texture.layout = layout;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, f.format, GL_UNSIGNED_BYTE, data);
    }
    // This is context-wide state: left set, it would skew later uploads that expect packed rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

bool MRMetalBasePipeline::createPipelineState()
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const char *vertex = shaderFunction("mvpShader");
    const char *fragment = shaderFunction(fragmentFuctionName());
    if (!vertex || !fragment || !program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        PV_LOG_ERROR("MRMetalBasePipeline: the {} program does not build: {}", fragmentFuctionName(),
                     program->log().toStdString());
        return false;
    }
    // The uniforms go to the bound program. Sampler textureN reads unit N, the unit uploadPlane
    // binds texture N to.
    program->bind();
    for (int i = 0; i < 3; ++i)
        program->setUniformValue(("texture" + std::to_string(i)).c_str(), i);
    pipelineState_ = std::move(program);
    return true;
}

bool MRMetalBasePipeline::uploadTexture(const VideoPixelBuffer &buffer)
{
    if (!buffer.pixels || pipelineFailed_)
        return false;
    if (!glReady_) {
        initializeOpenGLFunctions();
        vertexArray_.create();
        vertexBuffer_.create();
        glReady_ = true;
    }
    if (!pipelineState_ && !createPipelineState()) {
        // Remembered, so the build is not repeated and logged again for each picture.
        pipelineFailed_ = true;
        return false;
    }
    pipelineState_->bind();
    // Needed before uploadPlanes, because uploadPlane picks its filter by it. It reads the
    // transform and the ratio, so both must be set by now.
    pixelForPixel_ = drawsPixelForPixel(*buffer.pixels);
    if (!uploadPlanes(*buffer.pixels))
        return false;
    // The constants follow the picture's tags: made again only when they change.
    if (!conversionTags_ || *conversionTags_ != buffer.tags) {
        conversion_ = createMatrix(buffer);
        // Stored even when createMatrix gives none, so an RGB pipeline is not asked again for the
        // same tags.
        conversionTags_ = buffer.tags;
        if (conversion_)
            ++conversionBuilds_;
    }
    if (conversion_) {
        // QMatrix3x3 reads its array row by row; the transpose sends the nine floats on in their
        // stored order, as columns.
        pipelineState_->setUniformValue("colorMatrix", QMatrix3x3(conversion_->matrix.data()).transposed());
        const auto &o = conversion_->offset;
        pipelineState_->setUniformValue("colorOffset", QVector4D(o[0], o[1], o[2], o[3]));
    }
    setExtraUniforms(*pipelineState_, *buffer.pixels);
    draw();
    return true;
}

bool MRMetalBasePipeline::drawsPixelForPixel(const media::PixelBuffer &pixels)
{
    if (mvp_ && *mvp_ != matrix4x4Identity())
        return false;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const auto onWholePixels = [](double extent, int viewportExtent, int pictureExtent) {
        // A 640 wide picture in a viewport of 1000 with extent 0.64 gives a quad of 640 and a
        // margin of 180, so it passes. In a viewport of 1001 the margin is 180.5, and fragments
        // would fall between texel centres.
        const double quad = extent * viewportExtent;      // the quad spans 2 x extent of 2 units
        const double margin = (viewportExtent - quad) / 2; // its first pixel
        return std::abs(quad - pictureExtent) < 1e-3 && std::abs(margin - std::round(margin)) < 1e-3;
    };
    return onWholePixels(vertexRatio_.x, viewport[2], pixels.width) &&
           onWholePixels(vertexRatio_.y, viewport[3], pixels.height);
}

void MRMetalBasePipeline::draw()
{
    const Float4x4 mvp = mvp_.value_or(matrix4x4Identity());
    pipelineState_->setUniformValue("mvp", QMatrix4x4(mvp.data().data()).transposed());
    vertexArray_.bind();
    vertexBuffer_.bind();
    if (verticesDirty_) {
        vertexBuffer_.allocate(vertices_.data(), static_cast<int>(sizeof(vertices_)));
        verticesDirty_ = false;
    }
    pipelineState_->enableAttributeArray(0);
    pipelineState_->enableAttributeArray(1);
    pipelineState_->setAttributeBuffer(0, GL_FLOAT, offsetof(QuadVertex, position), 4, sizeof(QuadVertex));
    pipelineState_->setAttributeBuffer(1, GL_FLOAT, offsetof(QuadVertex, texCoord), 2, sizeof(QuadVertex));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, numVertices_);
    vertexBuffer_.release();
    vertexArray_.release();
    // uploadPlane leaves the last plane's unit active; later code may count on unit 0.
    glActiveTexture(GL_TEXTURE0);
}

} // namespace pravelo::output
