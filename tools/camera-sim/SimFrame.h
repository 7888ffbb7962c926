#pragma once
// The camera's side of the framing: a 4-byte little-endian length L, one reserved byte, then L
// bytes of JSON. Written independently of the studio's code, so that the two sides check each other.

#include <QByteArray>
#include <QJsonObject>
#include <QList>

namespace pravelo::camsim {

// The studio sends at most this much in one frame.
inline constexpr qsizetype kStudioFrameLimit = 1024;

QByteArray frameOf(const QByteArray &json, char reserved = 0);
QByteArray frameOf(const QJsonObject &message);

// Collects bytes and cuts whole frames off the front.
class FrameReader {
public:
    void append(const QByteArray &bytes) { pending_ += bytes; }
    // The JSON texts of every whole frame received so far, with the length of each whole frame.
    struct Frame {
        QByteArray json;
        qsizetype frameBytes = 0;
    };
    QList<Frame> takeFrames();

private:
    QByteArray pending_;
};

} // namespace pravelo::camsim
