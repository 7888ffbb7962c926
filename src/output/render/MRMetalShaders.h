#pragma once
// The renderer's shader library: GLSL sources looked up by function name. Vertex function
// "mvpShader" (attribute 0 position, 1 texture coordinate, uniform "mvp"); fragment functions
// sample "texture0".."texture2" at the interpolated coordinate and write an opaque colour, the
// YUV ones as RGB = colorMatrix x ((Y, Cb, Cr) + colorOffset).

#include <string_view>

namespace pravelo::output {

// The source of the named function, or null for a name the library does not hold.
const char *shaderFunction(std::string_view name);

} // namespace pravelo::output
