/*
 * Runs ffmpeg as a child process that pushes picture and sound to a RIST or RTMP address. The
 * parse functions turn a URL into a target or refuse it. start() stores the target and launches;
 * kill() ends the process but keeps the target, so that resume() can launch again, while stop()
 * forgets it as well. launch() turns the settings into a command line, so a running push keeps the
 * arguments it started with.
 */
#include "camera-sim/StreamPusher.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace pravelo::camsim {

std::optional<PushTarget> parseRistUrl(const QString &url)
{
    static const QRegularExpression form(QStringLiteral(R"(^rist://(\[[0-9A-Fa-f:.]+\]|[0-9.]+):([0-9]{1,5})$)"));
    const QRegularExpressionMatch match = form.match(url);
    if (!match.hasMatch())
        return std::nullopt;
    const bool bracketed = match.captured(1).startsWith(QLatin1Char('['));
    const QString host = bracketed ? match.captured(1).mid(1, match.captured(1).size() - 2) : match.captured(1);
    PushTarget target;
    if (!target.host.setAddress(host))
        return std::nullopt;
    if (bracketed != (target.host.protocol() == QAbstractSocket::IPv6Protocol))
        return std::nullopt;
    const int port = match.captured(2).toInt();
    // Five digits allow up to 99999, hence the range check.
    if (port < 1 || port > 65535)
        return std::nullopt;
    target.port = static_cast<quint16>(port);
    return target;
}

std::optional<PushTarget> parseRtmpUrl(const QString &url)
{
    static const QRegularExpression form(QStringLiteral(R"(^rtmp://([0-9.]+):([0-9]{1,5})/([A-Za-z0-9_./-]+)$)"));
    const QRegularExpressionMatch match = form.match(url);
    // Single dots are allowed in the path, but two in a row are refused anywhere, even inside a
    // name such as a..b.
    if (!match.hasMatch() || match.captured(3).contains(QStringLiteral("..")))
        return std::nullopt;
    PushTarget target;
    if (!target.host.setAddress(match.captured(1)) || target.host.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    const int port = match.captured(2).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    target.port = static_cast<quint16>(port);
    target.rtmpPath = match.captured(3);
    return target;
}

StreamPusher::StreamPusher(QObject *parent) : QObject(parent) {}

StreamPusher::~StreamPusher() { kill(); }

void StreamPusher::start(const PushTarget &target)
{
    kill();
    target_ = target;
    launch();
}

void StreamPusher::stop()
{
    kill();
    target_.reset();
}

void StreamPusher::kill()
{
    if (!process_)
        return;
    QProcess *process = process_;
    // Cleared before the wait, because waitForFinished() can emit signals and whatever they call
    // must find no process here.
    process_.clear();
    process->kill();
    // Blocks for up to five seconds so that the child is gone before its QProcess is deleted and a
    // successor starts.
    process->waitForFinished(5000);
    delete process;
}

void StreamPusher::resume()
{
    // Needs a target that stop() has not dropped and a process_ that kill() has cleared; otherwise
    // nothing happens.
    if (target_ && !process_)
        launch();
}

bool StreamPusher::isRunning() const { return process_ && process_->state() != QProcess::NotRunning; }

QString StreamPusher::syncMarkPicture(int width, int height)
{
    // The whole frame turns white for the first tenth of each second, about three frames at 30 per
    // second. The quotes keep the commas of the expression from splitting the filter chain.
    return QStringLiteral("testsrc2=size=%1x%2:rate=30,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.1)'")
        .arg(width)
        .arg(height);
}

QString StreamPusher::syncMarkSound()
{
    // The beep uses the same time condition as the white flash; change both together or the marks
    // no longer coincide.
    return QStringLiteral("aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=48000");
}

QStringList StreamPusher::packingOptions(SoundPacking packing)
{
    // FFmpeg's own muxing gathers AAC frames into PES packets of about 2.9 kB, and may hold them
    // back up to its muxing delay: without that delay and payload size, each frame goes alone.
    if (packing == SoundPacking::OneFramePerPacket)
        return {"-pes_payload_size", "0", "-muxdelay", "0"};
    return {};
}

void StreamPusher::launch()
{
    // target_ must be set: start() assigns it just before the call and resume() checks it.
    const PushTarget &t = *target_;
    const QString host = t.host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(t.host.toString())
                             : t.host.toString();
    QStringList picture;
    QStringList scale;
    const QString fitted = QStringLiteral("scale=%1:%2,format=yuv420p").arg(t.width).arg(t.height);
    // "-re" holds the generated picture to the clock. Raw pictures come at their writer's pace
    // and the sound follows them (ffmpeg feeds the stream furthest behind); held to the clock as
    // well, the sound would keep the pictures ffmpeg read ahead while it started waiting.
    QStringList pace{"-re"};
    // Raw pictures win over a still picture, then come a plain colour, the sync marks and the test
    // pattern. Only the first two need scaling, as generated sources are created at the target
    // size.
    if (!rawPictures_.isEmpty()) {
        picture = QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size",
                              QStringLiteral("%1x%2").arg(rawWidth_).arg(rawHeight_), "-framerate", "30", "-i", rawPictures_};
        scale = QStringList{"-vf", fitted};
        pace.clear();
    } else if (!picture_.isEmpty()) {
        picture = QStringList{"-loop", "1", "-framerate", "30", "-i", picture_};
        scale = QStringList{"-vf", fitted};
    } else {
        const QString source =
            !colour_.isEmpty() ? QStringLiteral("color=c=%1:size=%2x%3:rate=30").arg(colour_).arg(t.width).arg(t.height)
            : syncMarks_       ? syncMarkPicture(t.width, t.height)
                               : QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(t.width).arg(t.height);
        picture = QStringList{"-f", "lavfi", "-i", source};
    }
    // The sync beep depends on the marks alone, so it sounds even when another picture source
    // hides the flash.
    QStringList sound{"-f", "lavfi", "-i", syncMarks_ ? syncMarkSound() : QStringLiteral("sine=frequency=1000:sample_rate=48000")};
    QStringList soundTime;
    if (soundOriginMs_ > 0) {
        // With an origin 12.5 seconds ago this gives "12.500": a sound file is entered at that
        // point and the output timestamps are shifted by the same amount, so a restarted push
        // continues on the same timeline. An origin in the future counts as 0.
        const double past = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - soundOriginMs_) / 1000.0;
        const QString seconds = QString::number(past, 'f', 3);
        if (!sound_.isEmpty())
            sound = QStringList{"-ss", seconds, "-i", sound_};
        soundTime = QStringList{"-output_ts_offset", seconds};
    }
    const QStringList output = t.rtmpPath.isEmpty()
                                   ? QStringList{"-f", "mpegts"} + packingOptions(soundPacking_) +
                                         QStringList{QStringLiteral("rist://%1:%2").arg(host).arg(t.port)}
                                   : QStringList{"-f", "flv", QStringLiteral("rtmp://%1:%2/%3").arg(host).arg(t.port).arg(t.rtmpPath)};
    // Order matters to ffmpeg: options apply to the next input or output named. The pace must
    // precede the picture input, and the codec and time options must follow both inputs and
    // precede the address. A keyframe interval of 30 means one per second at 30 frames per second.
    const QStringList arguments =
        QStringList{"-hide_banner", "-nostdin", "-loglevel", "warning"} + pace + picture +
        sound + scale +
        QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "30", "-c:a", "aac"} +
        soundTime + output;
    // The count is part of the log name, so a restart to the same port does not overwrite the
    // earlier log.
    ++starts_;
    const QString dir = logDir_.isEmpty() ? QDir::tempPath() : logDir_;
    auto *process = new QProcess(this);
    // A test that dies must not leave its camera pushing into the next test's listener port:
    // setpriv gives ffmpeg a parent-death signal (without a fork hook, which ThreadSanitizer
    // cannot follow).
    process->setProgram(QStringLiteral("setpriv"));
    // setpriv replaces itself with ffmpeg in the same process, so kill() hits ffmpeg directly.
    process->setArguments(QStringList{"--pdeathsig", "KILL", "ffmpeg"} + arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    // ffmpeg writes its messages to standard error; merging brings them into the log file set
    // below.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(
        QDir(dir).filePath(QStringLiteral("camera-%1-%2-%3.log").arg(t.rtmpPath.isEmpty() ? "push" : "live").arg(t.port).arg(starts_)));
    process->start();
    process_ = process;
}

} // namespace pravelo::camsim
