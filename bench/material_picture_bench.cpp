// The cost of picturing a material view while it is dragged: a 1280 x 720 text view (half-
// transparent ground, centred text) laid out again and again; each pass renders the ground into a
// transparent picture, converts it to straight-alpha RGBA, hands it to the material, which hands
// it to a real compositor (RGBA to YUV420P and coverage). Beside it, ffmpeg converting the same
// RGBA picture to yuv420p in the same run. Wall-clock milliseconds per pass for the view (what a
// drag waits for: under 8 keeps drags at 60 Hz), CPU milliseconds per picture for ffmpeg.

#include "assist/MaterialGraphicDisplayViews.h"
#include "output/material/QVStreamMaterialFactory.h"
#include "output/material/QVStreamMaterialTextFont.h"
#include "output/material/QVStreamVideoHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

using namespace pravelo;

namespace {

constexpr int kPasses = 120;

// Passes every update of the material on to the compositor, as the material service does.
class CompositorListener : public output::QVStreamMaterialOverlayDelegate {
public:
    explicit CompositorListener(output::QVStreamVideoHandler &handler) : handler_(handler) {}
    void materialOverlayDidUpdate(output::QVStreamMaterialOverlay &material) override
    {
        handler_.updateMaterialOverlay(material);
    }

private:
    output::QVStreamVideoHandler &handler_;
};

// ffmpeg's user+system seconds converting `count` RGBA pictures of the file to yuv420p; with
// `convert` false only reading them.
double ffmpegSeconds(const QString &raw, int count, bool convert)
{
    QStringList args{"-hide_banner", "-benchmark", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1280x720",
                     "-stream_loop", QString::number(count - 1), "-i", raw, "-threads", "1"};
    if (convert)
        args << "-pix_fmt" << "yuv420p";
    args << "-f" << "null" << "-";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    ffmpeg.waitForFinished(-1);
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const auto match = QRegularExpression("utime=([0-9.]+)s stime=([0-9.]+)s").match(log);
    return match.hasMatch() ? match.captured(1).toDouble() + match.captured(2).toDouble() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    output::QVStreamVideoHandler handler;
    handler.setResolution(1, 2);
    auto listener = std::make_shared<CompositorListener>(handler);
    auto material = output::QVStreamMaterialFactory::createMaterialModel(output::QVStreamMaterialOverlay::kTextFont);
    auto &style = dynamic_cast<output::QVStreamMaterialTextFont &>(*material).fontSettings();
    style.bgColorHex = "ff0000";
    style.bgColorAlpha = 0.5;
    style.contentText = "ON AIR";
    style.fontSize = 96;
    style.alinment = 1;
    material->setUid(1);
    material->setVisible(true);
    material->setDelegate(listener);
    handler.addMaterialOverlay(*material);

    QWidget pane;
    pane.resize(1280, 720);
    auto *view = new assist::MaterialTextFontDisplayView(QRectF(0, 0, 1280, 720), &pane);
    view->applyMaterial(material);
    material->setViewRect(view->frame(), QRectF(pane.rect()), 1280, 720);
    pane.show();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPasses; ++i)
        view->resize(i % 2 ? QSize(1280, 720) : QSize(1278, 719)); // each a layout pass with a picture
    const double viewMs = timer.nsecsElapsed() / 1e6 / kPasses;

    QTemporaryDir dir;
    const QString raw = dir.filePath("picture.rgba");
    const QImage picture = material->overlayImage().scaled(1280, 720).convertToFormat(QImage::Format_RGBA8888);
    {
        std::ofstream out(raw.toStdString(), std::ios::binary);
        for (int y = 0; y < picture.height(); ++y)
            out.write(reinterpret_cast<const char *>(picture.constScanLine(y)), 1280 * 4);
    }
    const double read = ffmpegSeconds(raw, kPasses, false);
    const double converted = ffmpegSeconds(raw, kPasses, true);
    std::printf("material view 1280x720: %.3f ms per layout pass (render, RGBA, hand over, compositor intake)\n",
                viewMs);
    std::printf("ffmpeg rgba -> yuv420p 1280x720: %.3f ms CPU per picture (reading alone: %.3f ms)\n",
                (converted - read) * 1000 / kPasses, read * 1000 / kPasses);
    return 0;
}
