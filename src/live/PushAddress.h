#pragma once
// Checks and redaction of push addresses. Only rtmp:// and rtmps:// are pushed to platform and
// custom targets (a file: or pipe: address would make the encoder write a local file or run a
// program); the log shows an address as scheme://host/app/<redacted> because its last part is
// the stream key.

#include <QString>

namespace pravelo::live {

// True for rtmp:// and rtmps:// (any letter case) with a host.
bool isPushableAddress(const QString &url);
// True for rtmp:// only (any letter case) with a host: a camera streaming by itself cannot reach
// an rtmps:// server.
bool isDeviceReachableAddress(const QString &url);
// The push address of a server and a stream key: "a/k"; "a/" + "k" gives "a/k"; an empty key
// gives the server alone; an empty server gives "/k".
QString composePushAddress(const QString &server, const QString &key);
// "rtmp://host:1935/app/<redacted>"; "<unusable address>" when it is not a URL with a host.
QString redactedAddress(const QString &url);

} // namespace pravelo::live
