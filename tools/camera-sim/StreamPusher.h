#pragma once
// The camera's stream: on an accepted stream request the camera pushes a test picture and a
// 1 kHz tone as H.264 + AAC in MPEG-TS over RIST to the address the studio gave, through an
// ffmpeg child process (a QProcess whose output goes to a log file in the log folder). A camera's
// own direct live pushes the same as FLV to an RTMP server.
//
// Only an IP literal, a port and (RTMP) a plain path are accepted as the destination: the address
// comes from the network and must never reach a command line as anything else.
//
// Threads: the thread of the ControlServer that owns it.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QProcess;

namespace pravelo::camsim {

// How the MPEG-TS of a RIST push packs its sound: one AAC frame per PES packet, sent beside the
// pictures of its moment, or as FFmpeg's muxer does by default, several frames gathered into
// one PES packet that goes out after the pictures it belongs to (as some cameras send).
enum class SoundPacking { OneFramePerPacket, SeveralFramesPerPacket };

struct PushTarget {
    QHostAddress host;
    quint16 port = 0;
    int width = 0;
    int height = 0;
    QString rtmpPath; // "app/key" of an RTMP push; empty for RIST
};

// "rist://A:P" with A an IPv4 literal (or a bracketed IPv6 literal) and P a port 1-65535;
// nothing else.
std::optional<PushTarget> parseRistUrl(const QString &url);
// "rtmp://A:P/path" with A an IPv4 literal, P a port 1-65535 and a path of letters, digits and
// "_-./" (no ".."); nothing else.
std::optional<PushTarget> parseRtmpUrl(const QString &url);

class StreamPusher : public QObject {
    Q_OBJECT
public:
    explicit StreamPusher(QObject *parent = nullptr);
    ~StreamPusher() override;

    // Where the ffmpeg logs go; the system's temporary folder when empty.
    void setLogDir(const QString &dir) { logDir_ = dir; }
    // A plain picture of this colour (an FFmpeg colour name or "0xRRGGBB") instead of the moving
    // test picture, from the next push on; empty: the test picture.
    void setColour(const QString &colour) { colour_ = colour; }
    // A still picture from this file, scaled to the asked size, instead of either (a test's own
    // file, never an address from the network); empty: as above.
    void setPicture(const QString &path) { picture_ = path; }
    // Raw yuv420p pictures of width x height from this file (a test's own FIFO, never an address
    // from the network), read as fast as they come: the writer paces them, at 30 a second, and
    // draws into them what the test looks for at the far end. Scaled to the asked size; before
    // the other two. Empty: as above.
    void setRawPictures(const QString &path, int width, int height)
    {
        rawPictures_ = path;
        rawWidth_ = width;
        rawHeight_ = height;
    }
    // A lip-sync check's source instead of the test picture and the tone: the moving test picture
    // under a white flash over all of it, and a 1 kHz beep, both in the first tenth of every second
    // of stream time. A picture or sound set above still comes first.
    void setSyncMarks(bool on) { syncMarks_ = on; }
    // From the next push on.
    void setSoundPacking(SoundPacking packing) { soundPacking_ = packing; }
    // The MPEG-TS muxer's options for a sound packing, for a peer that pushes the same.
    static QStringList packingOptions(SoundPacking packing);
    // The two FFmpeg lavfi sources of that check, for a peer that pushes the same.
    static QString syncMarkPicture(int width, int height);
    static QString syncMarkSound();
    // Sound from this file (a test's own, 44.1 or 48 kHz) instead of the tone, from the next push
    // on, as if it had begun playing at originMs (milliseconds since the epoch): each push starts
    // as far into the file as that time is past, and its time stamps count from the origin too. So
    // cameras given the same origin stream the file's sound under the same time stamps, as cameras
    // with synchronised clocks hearing one source do. Empty: the tone.
    void setSound(const QString &path, qint64 originMs)
    {
        sound_ = path;
        soundOriginMs_ = originMs;
    }
    // Time stamps counted from originMs (milliseconds since the epoch) from the next push on, for
    // generated pictures and sound too: cameras given one origin share a time line, as cameras
    // with synchronised clocks do. 0: each push counts from its own start.
    void setTimeOrigin(qint64 originMs) { soundOriginMs_ = originMs; }

    // Stops a running push, then pushes a width x height picture to the target.
    void start(const PushTarget &target);
    // Kills the push and forgets the target.
    void stop();
    // Kills the push with SIGKILL (a camera that vanished) but keeps the target for resume().
    void kill();
    // Starts the push again to the last target; nothing when there was none or it runs.
    void resume();

    bool isRunning() const;
    // Pushes launched so far.
    int starts() const { return starts_; }
    std::optional<PushTarget> target() const { return target_; }

private:
    void launch();

    QString logDir_;
    QString colour_;
    QString picture_;
    QString rawPictures_;
    bool syncMarks_ = false;
    SoundPacking soundPacking_ = SoundPacking::OneFramePerPacket;
    int rawWidth_ = 0;
    int rawHeight_ = 0;
    QString sound_;
    qint64 soundOriginMs_ = 0;
    std::optional<PushTarget> target_;
    QPointer<QProcess> process_;
    int starts_ = 0;
};

} // namespace pravelo::camsim
