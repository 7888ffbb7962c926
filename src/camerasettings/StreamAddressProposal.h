#pragma once
// The address a network camera is offered for a stream address of its own, and the form in which
// an open address is shown and copied.
//
// The proposal is "rist://<host>:<port>" with port = 37768 + last + 256 * r, where `last` is the
// last number of the camera's IPv4 address (0 for any other host) and r one of 0..107, so every
// port lies in 37768..65415. Each r is tried at most once, in random order, until the local port
// check passes; when none passes, r = 0 is proposed all the same and the camera's answer decides.
//
// Threads: any.

#include <QString>

#include <functional>

namespace pravelo::camerasettings {

class StreamAddressProposal {
public:
    static constexpr int kFirstPort = 37768;
    static constexpr int kPortStride = 256;
    static constexpr int kCandidates = 108;

    // Whether this computer can take a UDP port now.
    using PortCheck = std::function<bool(quint16 port)>;

    // The proposal for a camera at `host`; `portAvailable` is PortTool::isPortAvailable when empty.
    static QString propose(const QString &host, const PortCheck &portAvailable = {});
    // The last number of an IPv4 host, 0 for anything else.
    static int lastOctet(const QString &host);
    // The listener form of an address: every "rist://" becomes "rist://@", unless the address
    // already begins with "rist://@".
    static QString listenerForm(const QString &address);
};

} // namespace pravelo::camerasettings
