/*
 * Adds a length header to outgoing JSON and cuts whole frames off a receive buffer.
 */
#include "devices/ControlFrame.h"

#include <QtEndian>

namespace pravelo::devices {

QByteArray encodeFrame(const QByteArray &json)
{
    QByteArray frame(kFrameHeaderBytes, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(json.size()), frame.data());
    frame.append(json);
    return frame;
}

FrameTake takeFrame(QByteArray &buffer, std::uint32_t maxJsonBytes)
{
    FrameTake take;
    if (buffer.size() < kFrameHeaderBytes)
        return take;
    const std::uint32_t length = qFromLittleEndian<quint32>(buffer.constData());
    // Checked before waiting for the text, so an oversized frame is reported from its header
    // alone; the buffer stays untouched.
    if (length > maxJsonBytes) {
        take.status = FrameTake::Status::TooLong;
        take.announcedLength = length;
        return take;
    }
    // For 20 bytes of JSON whole is 25, so a 24-byte buffer still waits.
    const qsizetype whole = kFrameHeaderBytes + static_cast<qsizetype>(length); // bounded: no wrap-around
    if (buffer.size() < whole)
        return take;
    take.status = FrameTake::Status::Frame;
    take.json = buffer.mid(kFrameHeaderBytes, length);
    buffer.remove(0, whole);
    return take;
}

} // namespace pravelo::devices
