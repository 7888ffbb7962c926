#pragma once
// The pipeline family, one class per picture layout (GUI thread, context current, as the base):
//   MRMetalBGRAPipeline     BGRA                 "bgraFragmentShader"     texture 0 BGRA
//   MRMetalNV12Pipeline     NV12                 "nv12FragmentShader"     0 Y (R8), 1 CbCr (RG8)
//   MRMetalNV21Pipeline     NV21                 "nv21FragmentShader"     as NV12, CrCb
//   MRMetalYUV420PPipeline  YUV420P              "yuv420pFragmentShader"  0 Y, 1 Cb, 2 Cr (R8)
//   MRMetalUYVY422Pipeline  UYVY422              "uyvy422FragmentShader"  0 pairs U Y0 V Y1 (RGBA8)
//   MRMetalYUYV422Pipeline  YUYV422              "uyvy422FragmentShader"  0 pairs Y0 U Y1 V (RGBA8)
// The YUV pipelines convert with the constants of the picture's matrix and range; packed 4:2:2
// pictures without a matrix count as BT.601.

#include "output/render/MRMetalBasePipeline.h"

namespace pravelo::output {

class MRMetalBGRAPipeline : public MRMetalBasePipeline {
public:
    const char *fragmentFuctionName() const override { return "bgraFragmentShader"; }

protected:
    bool uploadPlanes(const media::PixelBuffer &pixels) override;
    std::optional<ColorConversion> createMatrix(const VideoPixelBuffer &) const override { return std::nullopt; }
};

class MRMetalNV12Pipeline : public MRMetalBasePipeline {
public:
    const char *fragmentFuctionName() const override { return "nv12FragmentShader"; }

protected:
    bool uploadPlanes(const media::PixelBuffer &pixels) override;
};

class MRMetalNV21Pipeline : public MRMetalNV12Pipeline {
public:
    const char *fragmentFuctionName() const override { return "nv21FragmentShader"; }
};

class MRMetalYUV420PPipeline : public MRMetalBasePipeline {
public:
    const char *fragmentFuctionName() const override { return "yuv420pFragmentShader"; }

protected:
    bool uploadPlanes(const media::PixelBuffer &pixels) override;
};

class MRMetalUYVY422Pipeline : public MRMetalBasePipeline {
public:
    const char *fragmentFuctionName() const override { return "uyvy422FragmentShader"; }
    // Whether each texel holds Y0 U Y1 V (true) or U Y0 V Y1 (false).
    virtual bool lumaFirst() const { return false; }

protected:
    bool uploadPlanes(const media::PixelBuffer &pixels) override;
    std::optional<ColorConversion> createMatrix(const VideoPixelBuffer &buffer) const override;
    void setExtraUniforms(QOpenGLShaderProgram &program, const media::PixelBuffer &pixels) override;
};

class MRMetalYUYV422Pipeline : public MRMetalUYVY422Pipeline {
public:
    bool lumaFirst() const override { return true; }
};

} // namespace pravelo::output
