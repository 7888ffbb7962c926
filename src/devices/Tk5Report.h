#pragma once
// The Tk5 camera's vendor report: 32 bytes, report id 7, then type, cmd, index, the message's
// total payload length (big-endian), the chunk length and up to 25 payload bytes.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace pravelo::devices::tk5 {

inline constexpr int kReportSize = 32;
inline constexpr char kReportId = 7;
inline constexpr int kHeaderSize = 7;
inline constexpr int kMaxChunk = 25;

// One report carrying a whole (short) payload: index 0, total and chunk length = its size.
QByteArray singleReport(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload = {});
// A payload cut into reports of at most 25 bytes, indexes from 0.
QList<QByteArray> chunkedReports(std::uint8_t type, std::uint8_t cmd, const QByteArray &payload);
// The callback key "%02x-%02x".
QString key(std::uint8_t type, std::uint8_t cmd);

} // namespace pravelo::devices::tk5
