/*
 * Holds the GLSL sources as string literals and finds them by name. The fragment shaders share a
 * head with the inputs, samplers and colour conversion; each main then gathers one Y, Cb, Cr
 * triple, or plain RGB, for its pixel. The packed 4:2:2 one works out the pixel itself: x = 5 lies
 * in texel 2 and, being odd, takes the second luma.
 */
#include "output/render/MRMetalShaders.h"

#include <array>
#include <utility>

namespace pravelo::output {

namespace {

// Joined to each main by literal concatenation, with #version first as GLSL demands. toRgb adds
// the offset before the matrix, so the offset is on the 0 to 1 scale of the samples, where byte
// 128 arrives as 128/255, about 0.502.
#define PRAVELO_FRAGMENT_HEAD                                                                                    \
    "#version 330\n"                                                                                             \
    "in vec2 coord;\n"                                                                                           \
    "out vec4 fragColor;\n"                                                                                      \
    "uniform sampler2D texture0;\n"                                                                              \
    "uniform sampler2D texture1;\n"                                                                              \
    "uniform sampler2D texture2;\n"                                                                              \
    "uniform mat3 colorMatrix;\n"                                                                                \
    "uniform vec4 colorOffset;\n"                                                                                \
    "vec4 toRgb(vec3 ycc) { return vec4(clamp(colorMatrix * (ycc + colorOffset.xyz), 0.0, 1.0), 1.0); }\n"

// Locations 0 and 1 are the attribute numbers the base pipeline's draw() feeds.
constexpr const char *kMvp = "#version 330\n"
                             "layout(location = 0) in vec4 position;\n"
                             "layout(location = 1) in vec2 texCoord;\n"
                             "uniform mat4 mvp;\n"
                             "out vec2 coord;\n"
                             "void main() { gl_Position = mvp * position; coord = texCoord; }\n";

constexpr const char *kBgra = PRAVELO_FRAGMENT_HEAD
    "void main() { fragColor = vec4(texture(texture0, coord).rgb, 1.0); }\n";

// Both planes are sampled at the same 0 to 1 coordinate, so the smaller chroma plane stretches
// over the picture.
constexpr const char *kNv12 = PRAVELO_FRAGMENT_HEAD
    "void main() {\n"
    "  vec2 cbcr = texture(texture1, coord).rg;\n"
    "  fragColor = toRgb(vec3(texture(texture0, coord).r, cbcr.x, cbcr.y));\n"
    "}\n";

// The pair holds Cr first, so y and x are swapped to give toRgb its Y, Cb, Cr order.
constexpr const char *kNv21 = PRAVELO_FRAGMENT_HEAD
    "void main() {\n"
    "  vec2 crcb = texture(texture1, coord).rg;\n"
    "  fragColor = toRgb(vec3(texture(texture0, coord).r, crcb.y, crcb.x));\n"
    "}\n";

constexpr const char *kYuv420p = PRAVELO_FRAGMENT_HEAD
    "void main() {\n"
    "  fragColor = toRgb(vec3(texture(texture0, coord).r, texture(texture1, coord).r,\n"
    "                        texture(texture2, coord).r));\n"
    "}\n";

// Packed 4:2:2 arrives as RGBA texels of two pixels each: U Y0 V Y1 (lumaFirst 0) or
// Y0 U Y1 V (lumaFirst 1). Each pixel picks its own luma and shares the pair's chroma.
constexpr const char *kUyvy422 = PRAVELO_FRAGMENT_HEAD
    "uniform int lumaFirst;\n"
    "uniform int pictureWidth;\n"
    "void main() {\n"
    "  ivec2 size = textureSize(texture0, 0);\n"
    "  int x = clamp(int(coord.x * float(pictureWidth)), 0, pictureWidth - 1);\n"
    "  int y = clamp(int(coord.y * float(size.y)), 0, size.y - 1);\n"
    "  vec4 t = texelFetch(texture0, ivec2(x / 2, y), 0);\n"
    "  bool odd = (x & 1) == 1;\n"
    "  vec3 ycc = lumaFirst == 1 ? vec3(odd ? t.b : t.r, t.g, t.a) : vec3(odd ? t.a : t.g, t.r, t.b);\n"
    "  fragColor = toRgb(ycc);\n"
    "}\n";

#undef PRAVELO_FRAGMENT_HEAD

// The keys must match the names the pipelines return, letter for letter; a new entry also needs a
// larger count.
constexpr std::array<std::pair<std::string_view, const char *>, 6> kLibrary{{
    {"mvpShader", kMvp},
    {"bgraFragmentShader", kBgra},
    {"nv12FragmentShader", kNv12},
    {"nv21FragmentShader", kNv21},
    {"yuv420pFragmentShader", kYuv420p},
    {"uyvy422FragmentShader", kUyvy422},
}};

} // namespace

// Compares the names one by one. The sources are literals, so the pointer stays valid for the
// whole run.
const char *shaderFunction(std::string_view name)
{
    for (const auto &[key, source] : kLibrary) {
        if (key == name)
            return source;
    }
    return nullptr;
}

} // namespace pravelo::output
