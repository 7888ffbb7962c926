#pragma once
// The RIST addresses on which this computer receives a camera's stream ("pull") and a second one
// of the same form ("push"). Each is "rist://@<this computer's address>:<port>", the "@" marking a
// listening endpoint; an IPv6 address is written in brackets so the port stays separable.
//
// Ports: for a camera whose address ends in the number n (0 to 255), the first candidate is
// base + n and the others are base + n + 256 k for k from 1 to 107 in random order; each is tried
// once. Bases: 10000 (pull, ports 10000 to 37647) and 37768 (push, 37768 to 65415), so the two
// ranges never overlap and cameras differing in their last number start on different ports.

#include <QJsonValue>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace pravelo::devices {

inline constexpr int kPullPortBase = 10000;
inline constexpr int kPushPortBase = 37768;
inline constexpr int kPortSteps = 108; // k = 0 .. 107
inline constexpr int kPortStride = 256;

using PortCheck = std::function<bool(quint16 port)>;

// The decimal number after the last "." of a camera address (leading digits only); 0 when there
// is none or it is above 255.
int lastAddressNumber(const QString &host);

// The first free candidate port, or nullopt (logged) when every one of the 108 is busy.
std::optional<quint16> findStreamPort(int base, int lastNumber, const PortCheck &isFree);

// The address the camera reported for this computer, when it is a plain IPv4 or IPv6 literal
// (no host name, no zone, no port, nothing else): it goes into a URL, so nothing else is let in.
std::optional<QString> addressLiteral(const QJsonValue &reported);

// "rist://@" + address + ":" + port.
QString ristListenUrl(const QString &addressLiteral, quint16 port);

struct StreamUrls {
    QString pullRistUrl; // empty when no port was free
    QString pushRistUrl;
    std::optional<quint16> pullPort;
    std::optional<quint16> pushPort;
};

StreamUrls makeStreamUrls(const QString &cameraHost, const QString &appLocalhost, const PortCheck &isFree);

// The ports this process has handed to live camera sessions. A port is free to bind until the
// camera's stream arrives, so the system's check alone would give two cameras whose addresses end
// in the same number the same port, and the second stream would never start. The connected
// cameras' service owns one and shares it with its sessions. Any thread.
class StreamPortLedger {
public:
    // Under one lock: lets go of what `owner` held, makes the URLs with the candidates that no
    // other owner holds and `isFree` passes, and keeps the chosen ports as `owner`'s.
    StreamUrls claimUrls(const void *owner, const QString &cameraHost, const QString &appLocalhost,
                         const PortCheck &isFree);
    void release(const void *owner);
    bool isHeld(quint16 port) const;

private:
    bool heldLocked(quint16 port) const; // mutex_ held

    mutable std::mutex mutex_;
    std::map<const void *, std::vector<quint16>> held_; // guarded by mutex_
};

} // namespace pravelo::devices
