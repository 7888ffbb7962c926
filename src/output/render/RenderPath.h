#pragma once
// Which way the video panes draw. A software OpenGL renderer (Mesa's llvmpipe, softpipe,
// swrast: virtual machines, remote desktops, machines without a working GPU driver) spends
// about a core on composing OpenGL widgets alone, so there the panes draw through a raster
// path (libyuv conversion to the pane's size, painted by QPainter); a hardware renderer keeps
// OpenGL. PRAVELO_RENDERER=raster|opengl forces either.

#include <optional>
#include <string>
#include <string_view>

namespace pravelo::output {

enum class RenderPath {
    None,   // no window system to draw on (Qt's headless platforms): panes show nothing
    OpenGL, // the YUV programs on the GPU
    Raster, // libyuv on the CPU, painted by QPainter
};

const char *renderPathName(RenderPath path);

// True for the renderer strings of Mesa's software rasterisers.
bool isSoftwareRenderer(std::string_view renderer);

// What decides the path. Pure; any thread.
struct RenderPathInputs {
    std::string forced;                     // PRAVELO_RENDERER ("" when unset)
    bool headless = false;                  // Qt's offscreen or minimal platform
    std::optional<std::string> glRenderer;  // GL_RENDERER of a probe context; none when none was made
};
RenderPath chooseRenderPath(const RenderPathInputs &inputs);

// The process's path: probed once (a short-lived OpenGL context on the GUI thread, after the
// QApplication exists) and logged with the renderer it read; later calls return the same.
RenderPath renderPath();

} // namespace pravelo::output
