#pragma once

namespace pravelo::devices {

// A self-contained implementation of the cameras' time exchange (QVNtpServer.h gives the 32-byte
// request and reply) on plain sockets: a server on a thread of its own, a time query, and a small
// progress log "ntpLog.txt" in the studio's log folder (mode 0644). Nothing in the studio starts
// them; they serve tools and tests. One server per process.

// Seconds since 1970 with microseconds; -1.0 when the clock cannot be read.
double ntpGetCurrentTime();

// Opens the log (writing "ntp_v0.3" and its terminating zero), then starts the server thread on
// `port` (all interfaces, IPv4). 0 on success, an errno value otherwise (EBUSY when one runs).
int ntpServerStart(int port = 2021);

// Stops the server thread, waits for it, prints "ntp_server quit sucess", writes "4\n" to the log
// and closes it. Harmless when no server runs.
void ntpServerStop();

// Asks the server at `address` (dotted IPv4) for the time. 0 with the clock offset in `offset`
// when the round trip took at most 0.02 s either way; -1 on any failure, after at most one
// second of waiting. The socket is closed on every path.
int ntpGetTime(const char *address, int port, double *offset);

// Ends the calling thread.
[[noreturn]] void ntpThreadExit();

} // namespace pravelo::devices
