#pragma once
// One way of drawing a picture: a GLSL program ("mvpShader" and the class's fragment function)
// over a textured quad. The base draws the quad; each subclass uploads the planes of one
// layout as textures and names its fragment function. Every call runs on the GUI thread with
// the view's OpenGL context current; GL objects are made on the first draw and freed by the
// destructor (the view makes its context current for that).

#include "output/render/ColorConversion.h"
#include "output/render/MRVideoRendering.h"
#include "output/render/VectorMath.h"

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <array>
#include <memory>
#include <optional>

namespace pravelo::output {

// One vertex of the quad: position (x, y, 0, 1), texture coordinate, 8 bytes of padding.
struct QuadVertex {
    Float4 position;
    Float2 texCoord;
    float padding[2] = {0, 0};
};
static_assert(sizeof(QuadVertex) == 32);

class MRMetalBasePipeline : protected QOpenGLExtraFunctions {
public:
    MRMetalBasePipeline();
    virtual ~MRMetalBasePipeline();
    MRMetalBasePipeline(const MRMetalBasePipeline &) = delete;
    MRMetalBasePipeline &operator=(const MRMetalBasePipeline &) = delete;

    // The fragment function's name in the shader library ("" in the base class).
    virtual const char *fragmentFuctionName() const { return ""; }

    // Rebuilds the quad for ratio (rx, ry) unless it was built for exactly that ratio:
    // (-rx, -ry) (0, 1); (rx, -ry) (1, 1); (-rx, ry) (0, 0); (rx, ry) (1, 0), a triangle strip.
    void updateVertexRatio(Float2 ratio);
    void updateMVP(const Float4x4 &mvp);

    // Uploads the picture's planes and draws it into the bound framebuffer. False when it could
    // not be drawn (the program does not build, a plane does not fit its texture).
    bool uploadTexture(const VideoPixelBuffer &buffer);

    Float2 vertexRatio() const { return vertexRatio_; }
    int numVertices() const { return numVertices_; }
    const std::array<QuadVertex, 4> &vertices() const { return vertices_; }
    // The conversion constants in use (none for RGB pipelines or before the first draw).
    const std::optional<ColorConversion> &conversion() const { return conversion_; }
    // How many times the conversion constants were made: once per pipeline while the
    // picture's tags stay.
    int conversionBuilds() const { return conversionBuilds_; }

    // How a plane becomes a texture: one, two or four bytes a texel (BGRA8 read as RGBA).
    enum class TextureLayout { R8, RG8, RGBA8, BGRA8 };

protected:

    // Uploads the planes into textures and binds them; false when one could not be made.
    virtual bool uploadPlanes(const media::PixelBuffer &pixels) = 0;
    // The conversion constants for a picture (by its matrix and range); none for RGB pipelines.
    virtual std::optional<ColorConversion> createMatrix(const VideoPixelBuffer &buffer) const;
    // Uniforms beyond the common ones.
    virtual void setExtraUniforms(QOpenGLShaderProgram &, const media::PixelBuffer &) {}

    // Uploads `width` x `height` texels of `plane` into texture `index` and binds it to unit
    // `index`; the texture's storage is kept while its size and layout stay. Sampled nearest
    // when `nearest` or when the picture lands pixel for pixel on the target (see draw).
    bool uploadPlane(int index, const media::PixelBuffer &pixels, int plane, TextureLayout layout, int width,
                     int height, bool nearest = false);

private:
    struct Texture {
        GLuint id = 0;
        int width = 0;
        int height = 0;
        TextureLayout layout = TextureLayout::R8;
        GLint filter = 0;
    };

    bool createPipelineState();
    // Whether the quad covers exactly the picture's pixels of the bound viewport, edges on whole
    // pixels, with no transform: then every fragment sits on a texel centre and nearest
    // sampling gives the same picture as linear, at a fraction of a software renderer's cost.
    bool drawsPixelForPixel(const media::PixelBuffer &pixels);
    void draw();

    std::unique_ptr<QOpenGLShaderProgram> pipelineState_;
    bool pipelineFailed_ = false;
    bool glReady_ = false;
    QOpenGLBuffer vertexBuffer_{QOpenGLBuffer::VertexBuffer};
    QOpenGLVertexArrayObject vertexArray_;
    bool verticesDirty_ = false;
    std::array<QuadVertex, 4> vertices_{};
    Float2 vertexRatio_{};
    int numVertices_ = 0;
    std::optional<Float4x4> mvp_;
    std::array<Texture, 3> textures_{};
    bool pixelForPixel_ = false; // for the draw in progress
    std::optional<ColorTags> conversionTags_;
    std::optional<ColorConversion> conversion_;
    int conversionBuilds_ = 0;
};

} // namespace pravelo::output
