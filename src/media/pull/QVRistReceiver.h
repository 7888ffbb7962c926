#pragma once
// A stand-alone RIST receiver over librist, and the 20-byte IPv4 wrapper that out-of-band
// messages between RIST peers travel in. The receiver hands every received data block to its
// data callable; the transport-stream demuxer (QVTSDemuxer) is its user. The live pull of network
// cameras does not go through here but through QVDecoder.
//
// Diagnostic lines go to standard output and standard error, librist's own at its informational
// level.
//
// Threads: init, initFull and stop run on the owner's thread. librist calls the data callable,
// the out-of-band hook, the connection and statistics handlers on its own threads; stop() returns
// only after librist's threads have ended, so nothing is called after it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <librist/librist.h>

#include "media/frames/GuardedCallback.h"

namespace pravelo::media {

// Wire format of a wrapped out-of-band message: an IPv4 header (version 4, 20 bytes, don't
// fragment, TTL 64) with these marks, then the message.
inline constexpr int kOobHeaderBytes = 20;
inline constexpr uint16_t kOobIdentification = 54321;
inline constexpr uint8_t kOobProtocol = 252;

// Writes the header (source and destination from IPv4 dotted text) and the payload into buffer.
// Returns n + 20, or -1 when an address is not IPv4 text, n is negative or the buffer's capacity
// is too small.
int wrapOobPayload(uint8_t *buffer, std::size_t capacity, const char *source, const char *destination,
                   const uint8_t *payload, int n);

struct OobPayload {
    const uint8_t *data = nullptr; // inside the received buffer; null when rejected
    int length = -1;               // payload bytes, or -1 / -2 / -3 when rejected
};

// The payload of a received wrapped message. Rejected with -1 when the total-length field is not
// the received length (or the block is shorter than a header), -2 for another protocol, -3 for
// another identification. The checksum is not verified.
OobPayload unwrapOobPayload(int receivedLength, const uint8_t *buffer);

// Gives librist process-wide log settings of its own before anything opens a RIST socket.
// librist otherwise adopts the settings of the first context made as its global ones, and when
// that context is FFmpeg's rist protocol, its log callback keeps pointing at the protocol's
// context after that is closed: the next open logs through freed memory. The global settings made
// here forward warnings and errors to the application log. Safe to call often, from any thread.
void pinRistGlobalLogging();

// The IPv4 header checksum to store for a 20-byte header: the one's complement of the one's
// complement sum of its ten 16-bit words, the checksum field counted as zero.
uint16_t ipv4HeaderChecksum(const uint8_t *header);

class QVRistReceiver {
public:
    // kind is 0 for stream data.
    using DataCallback = std::function<void(int kind, const uint8_t *data, int length)>;

    struct FlowStats {
        uint32_t flowId = 0;
        uint64_t received = 0;
        uint64_t recovered = 0;
        uint64_t lost = 0;
    };

    static constexpr int kMaxPeers = 20;

    QVRistReceiver();
    virtual ~QVRistReceiver();

    QVRistReceiver(const QVRistReceiver &) = delete;
    QVRistReceiver &operator=(const QVRistReceiver &) = delete;

    // Listens (or calls) with profile main on one URL and delivers data blocks to the data
    // callable. Nothing when already initialised. 0, or the first negative librist result.
    int init(const std::string &url);
    // The richer set-up: peers from a comma-separated list of up to kMaxPeers URLs, with the
    // receiver's profile, authentication (a listener greets each connecting peer with a wrapped
    // "auth,<peer ip>:<port>,<local ip>:<port>" message), connection counting, and with a profile
    // other than simple, out-of-band messages and per-second flow statistics. 0 or -1.
    int initFull(const std::string &url);
    void stop();

    void setDataCallback(DataCallback callback);
    // Reads one block without the data callable: the payload length (copied into destination),
    // 0 when none came within timeoutMs, -1 on error or when it does not fit.
    int readData(uint8_t *destination, int capacity, int timeoutMs);
    int writeData(const uint8_t *data, int length);
    // Sends a raw out-of-band block to the peer; -1 without a context.
    int writeOob(const uint8_t *data, int length);
    // Forwards raw incoming out-of-band blocks to onRecvOob.
    int enableOob();
    // A raw out-of-band block (still wrapped), on librist's thread.
    virtual void onRecvOob(const uint8_t *data, int length);

    const std::string &url() const { return url_; }
    bool running() const { return running_.load(); }
    int profile() const { return profile_; }
    void setProfile(int profile) { profile_ = profile; }
    std::vector<FlowStats> flowStats() const;
    // Peers connected to any receiver of the process.
    static int connectedPeers();

private:
    static int onDataBlock(void *arg, rist_data_block *block);
    static int onOobBlock(void *arg, const rist_oob_block *block);
    static int onOobForward(void *arg, const rist_oob_block *block);
    static int onAuthConnect(void *arg, const char *connectingIp, uint16_t connectingPort, const char *localIp,
                             uint16_t localPort, rist_peer *peer);
    static int onAuthDisconnect(void *arg, rist_peer *peer);
    static void onConnectionStatus(void *arg, rist_peer *peer, rist_connection_status status);
    static int onStats(void *arg, const rist_stats *stats);
    // Shared start of both initialisers, under mutex_: false when a context exists already.
    bool beginInit(const std::string &url, FILE *logStream);
    void deliver(const rist_data_block &block);
    int failFull(const char *message);

    std::string url_; // owner's thread
    std::atomic<bool> running_{false};
    // Called under its own lock: once cleared, no block is being handed over.
    GuardedCallback<void(int, const uint8_t *, int)> onData_;
    std::mutex mutex_;    // guards context creation and destruction
    std::atomic<rist_ctx *> context_{nullptr};
    std::atomic<rist_peer *> peer_{nullptr};
    rist_logging_settings logging_{}; // lives as long as the context that uses it
    mutable std::mutex statsMutex_;
    std::vector<FlowStats> flowStats_; // guarded by statsMutex_
    int profile_ = RIST_PROFILE_MAIN;
};

} // namespace pravelo::media
