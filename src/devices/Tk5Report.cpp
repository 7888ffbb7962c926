/*
 * Packs command payloads into fixed-size reports for the Tk5 camera. Both public builders go
 * through report(), which writes the header and copies one chunk behind it.
 */
#include "devices/Tk5Report.h"

#include <algorithm>

namespace pravelo::devices::tk5 {

namespace {

QByteArray report(std::uint8_t type, std::uint8_t cmd, int index, int total, const QByteArray &chunk)
{
    // Zero-filled first, so a short chunk leaves zeros behind it. The chunk may hold at most 25
    // bytes (7 + 25 = 32).
    QByteArray bytes(kReportSize, '\0');
    bytes[0] = kReportId;
    bytes[1] = static_cast<char>(type);
    bytes[2] = static_cast<char>(cmd);
    bytes[3] = static_cast<char>(index & 0xFF);
    // A total of 300 becomes 0x01, 0x2C.
    bytes[4] = static_cast<char>((total >> 8) & 0xFF);
    bytes[5] = static_cast<char>(total & 0xFF);
    bytes[6] = static_cast<char>(chunk.size());
    std::copy(chunk.begin(), chunk.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

} // namespace

QByteArray singleReport(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload)
{
    return report(type, cmd, 0, static_cast<int>(payload.size()), payload.left(kMaxChunk));
}

QList<QByteArray> chunkedReports(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload)
{
    QList<QByteArray> reports;
    const int total = static_cast<int>(payload.size());
    // 60 bytes give chunks of 25, 25 and 10; the index test makes an empty payload still yield one
    // report.
    for (int offset = 0, index = 0; offset < total || index == 0; offset += kMaxChunk, ++index)
        reports.append(report(type, cmd, index, total, payload.mid(offset, kMaxChunk)));
    return reports;
}

QString key(std::uint8_t type, std::uint8_t cmd) { return QString::asprintf("%02x-%02x", type, cmd); }

} // namespace pravelo::devices::tk5
