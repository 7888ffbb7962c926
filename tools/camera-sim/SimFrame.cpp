/*
 * Packs JSON into length-prefixed frames and cuts such frames out of a byte stream that may split
 * or join them anywhere. An unfinished frame waits in pending_ until later append() calls complete
 * it.
 */
#include "camera-sim/SimFrame.h"

#include <QJsonDocument>

namespace pravelo::camsim {

QByteArray frameOf(const QByteArray &json, char reserved)
{
    const quint32 length = static_cast<quint32>(json.size());
    QByteArray frame;
    frame.reserve(5 + json.size());
    // Shifting keeps the result independent of the host's byte order: length 300 becomes 2C 01 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(static_cast<char>((length >> shift) & 0xFF));
    frame.append(reserved);
    frame.append(json);
    return frame;
}

QByteArray frameOf(const QJsonObject &message)
{
    return frameOf(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

QList<FrameReader::Frame> FrameReader::takeFrames()
{
    QList<Frame> frames;
    qsizetype at = 0;
    while (pending_.size() - at >= 5) {
        const auto *p = reinterpret_cast<const unsigned char *>(pending_.constData() + at);
        const quint64 length = quint64(p[0]) | quint64(p[1]) << 8 | quint64(p[2]) << 16 | quint64(p[3]) << 24;
        // The sum is 64-bit, so a length near the 32-bit maximum cannot wrap and pass as complete.
        if (quint64(pending_.size() - at) < 5 + length)
            break;
        frames.append(Frame{pending_.mid(at + 5, static_cast<qsizetype>(length)), static_cast<qsizetype>(5 + length)});
        at += static_cast<qsizetype>(5 + length);
    }
    pending_.remove(0, at);
    return frames;
}

} // namespace pravelo::camsim
