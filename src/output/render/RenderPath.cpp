/*
 * Picks how the video panes draw and remembers the answer for the process. renderPath gathers the
 * inputs (environment variable, Qt platform name, OpenGL renderer string), chooseRenderPath turns
 * them into a path without touching any global state, and renderPath then logs and caches it. The
 * choice is kept apart from the probing, so it can be worked out for any combination of inputs.
 */
#include "output/render/RenderPath.h"

#include "platform/Log.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <algorithm>
#include <array>
#include <cctype>

namespace pravelo::output {

namespace {

std::string lowered(std::string_view text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The renderer string of a context made and dropped here; none when no context can be made.
std::optional<std::string> probeRenderer()
{
    // Declared before the context, so it is destroyed after it.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // Copied while the context is still current, since the driver owns the returned characters.
    std::string renderer = name ? name : "";
    context.doneCurrent();
    return renderer;
}

} // namespace

const char *renderPathName(RenderPath path)
{
    switch (path) {
    case RenderPath::OpenGL: return "opengl";
    case RenderPath::Raster: return "raster";
    case RenderPath::None: break;
    }
    return "none";
}

bool isSoftwareRenderer(std::string_view renderer)
{
    const std::string name = lowered(renderer);
    // Matched as substrings because a driver adds detail around the name: "llvmpipe (LLVM, 256
    // bits)" still counts as software.
    constexpr std::array<std::string_view, 3> kSoftware{"llvmpipe", "softpipe", "swrast"};
    return std::any_of(kSoftware.begin(), kSoftware.end(),
                       [&](std::string_view soft) { return name.find(soft) != std::string::npos; });
}

RenderPath chooseRenderPath(const RenderPathInputs &inputs)
{
    const std::string forced = lowered(inputs.forced);
    // Raster needs nothing but a widget, so it may be forced anywhere.
    if (forced == "raster")
        return RenderPath::Raster;
    // Tested before a forced "opengl", so on a headless platform only "raster" gets past None.
    if (inputs.headless)
        return RenderPath::None;
    // Forcing overrides the software check, so llvmpipe is accepted here. Without any renderer the
    // result is None, not a fall back to raster.
    if (forced == "opengl")
        return inputs.glRenderer ? RenderPath::OpenGL : RenderPath::None;
    // No OpenGL at all on a real window system: pictures still show, through the raster path.
    if (!inputs.glRenderer || isSoftwareRenderer(*inputs.glRenderer))
        return RenderPath::Raster;
    return RenderPath::OpenGL;
}

RenderPath renderPath()
{
    static const RenderPath path = [] {
        RenderPathInputs inputs;
        inputs.forced = qEnvironmentVariable("PRAVELO_RENDERER").trimmed().toStdString();
        const QString platform = QGuiApplication::platformName();
        inputs.headless = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
        // A headless platform skips the probe; chooseRenderPath returns before it would read the
        // missing renderer.
        if (!inputs.headless)
            inputs.glRenderer = probeRenderer();
        const RenderPath chosen = chooseRenderPath(inputs);
        const std::string forced = lowered(inputs.forced);
        if (!forced.empty() && forced != "raster" && forced != "opengl")
            PV_LOG_WARN("PRAVELO_RENDERER=\"{}\" is neither \"raster\" nor \"opengl\"; the path is chosen by the renderer",
                        inputs.forced);
        PV_LOG_INFO("Video panes draw through the {} path (OpenGL renderer \"{}\"{})", renderPathName(chosen),
                    inputs.glRenderer.value_or("none"),
                    forced == "raster" || forced == "opengl" ? ", forced by PRAVELO_RENDERER" : "");
        return chosen;
    }();
    return path;
}

} // namespace pravelo::output
