// A camera row's thumbnail cost: 300 1920 x 1080 YUV420P pictures handed to the row's feed on a
// media thread (the rendering service's conversion into the view's upload buffer; the view scales
// to 160 x 90 on the GPU), beside ffmpeg's scale filter making 160 x 90 RGB of the same pictures
// with the same flags. Prints CPU milliseconds per picture for both. The GUI side costs at most one
// posted repaint per picture per thumbnail (the view's one-slot mailbox), so four cameras at 30
// pictures a second post at most 120 events a second; the count of posts is printed too.

#include "assist/CameraThumbnailFeed.h"
#include "output/render/MRVideoRendering.h"

#include <sys/resource.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

extern "C" {
#include <libavutil/frame.h>
}

using namespace pravelo;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300;

double selfCpu()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts what a view would be handed (each call is at most one posted repaint).
class CountingView : public output::MRVideoRenderingV2Protocol {
public:
    void displayPixelBuffer(output::VideoPixelBuffer) override { ++shown; }
    void displayNV21PixelBuffer(output::VideoPixelBuffer) override { ++shown; }
    int shown = 0;
};

// ffmpeg's user+system seconds for the raw file through `filter` (the part after -vf, or none).
double ffmpegSeconds(const QString &raw, const QString &filter)
{
    QStringList args{"-hide_banner", "-benchmark", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                     QStringLiteral("%1x%2").arg(kWidth).arg(kHeight), "-i", raw, "-threads", "1"};
    if (!filter.isEmpty())
        args << "-vf" << filter << "-pix_fmt" << "rgb24";
    args << "-f" << "null" << "-";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    ffmpeg.waitForFinished(-1);
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const auto match = QRegularExpression("utime=([0-9.]+)s stime=([0-9.]+)s").match(log);
    return match.hasMatch() ? match.captured(1).toDouble() + match.captured(2).toDouble() : -1;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("frames.yuv");
    std::ofstream out(raw.toStdString(), std::ios::binary);
    std::vector<std::shared_ptr<media::QVFFFrameItem>> items;
    for (int i = 0; i < kFrames; ++i) {
        media::AVFramePtr frame = media::makeFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame.get(), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
            for (int y = 0; y < h; ++y) {
                std::uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
                for (int x = 0; x < w; ++x)
                    row[x] = static_cast<std::uint8_t>((x + y + i * 3 + plane * 50) & 0xff);
                out.write(reinterpret_cast<const char *>(row), w);
            }
        }
        auto item = std::make_shared<media::QVFFFrameItem>();
        item->setFrame(std::move(frame));
        items.push_back(std::move(item));
    }
    out.close();

    CountingView view;
    assist::CameraThumbnailFeed feed(&view);
    const double start = selfCpu();
    for (const auto &item : items)
        feed.receivedVideoFrame(nullptr, item);
    const double feedMs = (selfCpu() - start) * 1000 / kFrames;

    const double base = ffmpegSeconds(raw, {});
    const double scaled = ffmpegSeconds(raw, QStringLiteral("scale=160:90:flags=bilinear"));
    std::printf("thumbnail feed: %.3f ms CPU per 1080p picture (%d handed to the view, one repaint each at most)\n",
                feedMs, view.shown);
    std::printf("ffmpeg scale=160:90:flags=bilinear to rgb24: %.3f ms CPU per picture (reading the file alone: %.3f ms)\n",
                (scaled - base) * 1000 / kFrames, base * 1000 / kFrames);
    std::printf("GUI events: at most one posted repaint per picture and thumbnail: 4 cameras x 30 fps <= 120 a second\n");
    return 0;
}
