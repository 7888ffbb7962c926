#pragma once
// Pictures for the renderer's tests: SMPTE HD colour bars made by ffmpeg in any layout, range
// and matrix, with ffmpeg's own RGB rendering of the very same samples as the reference, and
// helpers to compare patches of two pictures.

#include "media/ffmpeg/AVPtr.h"
#include "support/PeerProcess.h"

#include <QImage>
#include <QString>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pravelo::test {

inline std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A frame of one layout with every byte set to `fill`.
inline media::AVFramePtr solidFrame(AVPixelFormat format, int width, int height, AVColorRange range = AVCOL_RANGE_MPEG,
                                    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED, uint8_t fill = 100)
{
    media::AVFramePtr frame = media::makeFrame();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_range = range;
    frame->colorspace = matrix;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int p = 0; p < 4 && frame->buf[p]; ++p)
        std::fill(frame->buf[p]->data, frame->buf[p]->data + frame->buf[p]->size, fill);
    return frame;
}

struct Bars {
    media::AVFramePtr frame; // the samples, tagged as asked
    QImage reference;        // ffmpeg's RGB picture of the same samples
};

// One picture of bars: `matrix` (ffmpeg's name: bt709, bt601) and `full` describe the samples;
// `tag` and `tagRange` are what the frame says about them (absent tags test the defaults).
struct BarsSpec {
    AVPixelFormat format;
    std::string matrix;
    bool full;
    AVColorSpace tag;
    AVColorRange tagRange;
};

// All the pictures in two ffmpeg runs (one makes the samples, one renders them as RGB with
// exact rounding). Empty frames where something failed.
inline std::vector<Bars> makeBars(const std::string &dir, const std::vector<BarsSpec> &specs, int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // One frame from a source that ends (an endless one would keep a split graph running).
    std::vector<std::string> make = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "smptehdbars=size=" + size + ":rate=1:duration=1"};
    std::vector<std::string> show = {"ffmpeg", "-v", "error", "-nostdin", "-y"};
    std::string makeGraph = "[0]format=rgb24,split=" + std::to_string(specs.size());
    std::string showGraph;
    std::vector<std::string> makeMaps, makeOutputs, raws;
    for (size_t i = 0; i < specs.size(); ++i) {
        const BarsSpec &spec = specs[i];
        const std::string n = std::to_string(i);
        const std::string name = av_get_pix_fmt_name(spec.format);
        const bool yuv = !(av_pix_fmt_desc_get(spec.format)->flags & AV_PIX_FMT_FLAG_RGB);
        const std::string range = spec.full ? "pc" : "tv";
        raws.push_back(dir + "/bars" + n + ".raw");
        makeGraph += "[s" + n + "]";
        showGraph += (i ? ";" : "") + std::string("[") + n + "]scale=out_range=pc:flags=accurate_rnd+full_chroma_int";
        std::string scale = "scale=out_range=" + range;
        if (yuv) {
            scale += ":out_color_matrix=" + spec.matrix;
            showGraph += ":in_color_matrix=" + spec.matrix + ":in_range=" + range;
        }
        showGraph += ",format=rgb24[r" + n + "]";
        makeMaps.push_back(";[s" + n + "]" + scale + ",format=" + name + "[o" + n + "]");
        for (const std::string &arg : {std::string("-map"), "[o" + n + "]", std::string("-f"), std::string("rawvideo"),
                                       std::string("-pix_fmt"), name, raws.back()}) {
            makeOutputs.push_back(arg);
        }
        for (const std::string &arg : {std::string("-f"), std::string("rawvideo"), std::string("-pix_fmt"), name,
                                       std::string("-s"), size, std::string("-i"), raws.back()}) {
            show.push_back(arg);
        }
    }
    for (const std::string &m : makeMaps)
        makeGraph += m;
    make.push_back("-filter_complex");
    make.push_back(makeGraph);
    make.insert(make.end(), makeOutputs.begin(), makeOutputs.end());
    show.push_back("-filter_complex");
    show.push_back(showGraph);
    for (size_t i = 0; i < specs.size(); ++i) {
        for (const std::string &arg : {std::string("-map"), "[r" + std::to_string(i) + "]", std::string("-f"),
                                       std::string("rawvideo"), raws[i] + ".rgb"}) {
            show.push_back(arg);
        }
    }
    std::vector<Bars> out(specs.size());
    if (pravelo::test::runWithInput(make, "/dev/null").exitCode != 0 || pravelo::test::runWithInput(show, "/dev/null").exitCode != 0)
        return out;
    for (size_t i = 0; i < specs.size(); ++i) {
        const BarsSpec &spec = specs[i];
        const std::vector<uint8_t> samples = readFile(raws[i]);
        const std::vector<uint8_t> rgb = readFile(raws[i] + ".rgb");
        if (static_cast<int>(samples.size()) != av_image_get_buffer_size(spec.format, width, height, 1) ||
            rgb.size() != static_cast<size_t>(width) * height * 3) {
            continue;
        }
        Bars &bars = out[i];
        bars.frame = media::makeFrame();
        bars.frame->format = spec.format;
        bars.frame->width = width;
        bars.frame->height = height;
        bars.frame->colorspace = spec.tag;
        bars.frame->color_range = spec.tagRange;
        if (av_frame_get_buffer(bars.frame.get(), 0) < 0) {
            bars.frame.reset();
            continue;
        }
        uint8_t *planes[4] = {};
        int lines[4] = {};
        av_image_fill_arrays(planes, lines, samples.data(), spec.format, width, height, 1);
        av_image_copy(bars.frame->data, bars.frame->linesize, const_cast<const uint8_t **>(planes), lines,
                      spec.format, width, height);
        bars.reference = QImage(rgb.data(), width, height, width * 3, QImage::Format_RGB888).copy();
    }
    return out;
}

inline Bars makeBars(const std::string &dir, const BarsSpec &spec, int width, int height)
{
    return std::move(makeBars(dir, std::vector<BarsSpec>{spec}, width, height)[0]);
}

struct PatchReport {
    int compared = 0;
    int wrong = 0;
    std::string firstWrong;
};

// Compares the mean colour of 20 x 20 patches on a 40-pixel grid wherever the reference patch
// is one flat colour (inside a bar, not across an edge).
inline PatchReport comparePatches(const QImage &shown, const QImage &reference, int tolerance)
{
    const QImage a = shown.convertToFormat(QImage::Format_RGB888);
    const QImage b = reference.convertToFormat(QImage::Format_RGB888);
    PatchReport report;
    for (int cy = 20; cy + 10 <= b.height(); cy += 40) {
        for (int cx = 20; cx + 10 <= b.width(); cx += 40) {
            long sumA[3] = {}, sumB[3] = {};
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            for (int y = cy - 10; y < cy + 10; ++y) {
                const uint8_t *ra = a.constScanLine(y), *rb = b.constScanLine(y);
                for (int x = cx - 10; x < cx + 10; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        sumA[c] += ra[3 * x + c];
                        sumB[c] += rb[3 * x + c];
                        lo[c] = std::min<int>(lo[c], rb[3 * x + c]);
                        hi[c] = std::max<int>(hi[c], rb[3 * x + c]);
                    }
                }
            }
            if (hi[0] - lo[0] > 2 || hi[1] - lo[1] > 2 || hi[2] - lo[2] > 2)
                continue;
            ++report.compared;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(sumA[c] - sumB[c]) > tolerance * 400L) {
                    if (!report.wrong++) {
                        report.firstWrong = "at (" + std::to_string(cx) + ", " + std::to_string(cy) + "): shown " +
                                            std::to_string(sumA[0] / 400) + "," + std::to_string(sumA[1] / 400) +
                                            "," + std::to_string(sumA[2] / 400) + " reference " +
                                            std::to_string(sumB[0] / 400) + "," + std::to_string(sumB[1] / 400) +
                                            "," + std::to_string(sumB[2] / 400);
                    }
                    break;
                }
            }
        }
    }
    return report;
}

// Starts the tests' own X server and QApplication on first call; true when OpenGL widgets can
// be shown (in RenderTestMain.cpp).
bool windowSystem();

// Saves a picture for a person to look at when PRAVELO_SCREENSHOT_DIR names a folder.
inline void saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        image.save(dir + "/" + name + ".png");
}

} // namespace pravelo::test
