#pragma once
// Frames of the camera control connection, the same in both directions:
//   offset 0, 4 bytes   L, the length of the JSON text, unsigned 32-bit little-endian
//   offset 4, 1 byte    reserved: written as 0, ignored when read
//   offset 5, L bytes   the JSON text (UTF-8, one object)
// Frames follow each other with no separator.

#include <QByteArray>

#include <cstdint>

namespace pravelo::devices {

inline constexpr qsizetype kFrameHeaderBytes = 5;
// The cameras read frames into a 1024-byte buffer: longer messages are not sent.
inline constexpr qsizetype kMaxOutgoingFrameBytes = 1024;
inline constexpr qsizetype kMaxOutgoingJsonBytes = kMaxOutgoingFrameBytes - kFrameHeaderBytes;
// The longest JSON text accepted from a camera; a longer announced length ends the connection,
// so a peer cannot make the receive buffer grow without bound.
inline constexpr std::uint32_t kMaxIncomingJsonBytes = 64 * 1024;

// The frame carrying `json` (any length; the sender checks kMaxOutgoingJsonBytes).
QByteArray encodeFrame(const QByteArray &json);

struct FrameTake {
    enum class Status {
        NeedMore, // no whole frame at the front of the buffer yet
        Frame,    // `json` holds the next frame's text; the frame was removed from the buffer
        TooLong,  // the next frame announces more than the limit; `announcedLength` holds it
    };
    Status status = Status::NeedMore;
    QByteArray json;
    std::uint32_t announcedLength = 0;
};

// Takes the next whole frame off the front of `buffer`.
FrameTake takeFrame(QByteArray &buffer, std::uint32_t maxJsonBytes = kMaxIncomingJsonBytes);

} // namespace pravelo::devices
