/*
 * Receives RIST streams through librist and hands each non-empty data block to the owner's
 * callable. Either init (one peer, main profile) or initFull (a list of peers, with greetings,
 * out-of-band messages and statistics) creates the context, registers callbacks, adds peers and
 * only then starts librist; stop destroys the context again. Callbacks get the receiver back
 * through their arg pointer. mutex_ keeps starting and stopping apart, statsMutex_ guards the flow
 * totals, and context_ and peer_ are atomics that the callbacks and writers read without mutex_.
 * Out-of-band greetings travel behind an IPv4 header that wrapOobPayload builds and
 * unwrapOobPayload checks.
 */
#include "media/pull/QVRistReceiver.h"

#include "platform/Log.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>

namespace pravelo::media {

namespace {

// IP version 4 in the high half, the header length in 32-bit words in the low half: 5 * 4 = 20
// bytes, so no options follow the addresses.
constexpr uint8_t kVersionAndLength = 0x45;
// Shares its 16-bit field with the fragment offset, which stays 0.
constexpr uint16_t kDontFragment = 0x4000;
constexpr uint8_t kTimeToLive = 64;
// The header's total-length field has 16 bits, so header and payload together cannot exceed this.
constexpr int kMaxDatagram = 65535;

void putBigEndian16(uint8_t *at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value & 0xff);
}

uint16_t bigEndian16(const uint8_t *at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

} // namespace

namespace {

// librist ends its lines with a newline and the log adds its own line ends, so trailing ones are
// cut. Lower levels are more severe: errors and anything graver go to the error log, the rest to
// the warning log.
int forwardRistLog(void * /*arg*/, rist_log_level level, const char *message)
{
    std::string_view text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (level <= RIST_LOG_ERROR)
        PV_LOG_ERROR("librist: {}", text);
    else
        PV_LOG_WARN("librist: {}", text);
    return 0;
}

} // namespace

// Sets librist's process-wide logging, which is separate from each receiver's logging_. Every
// constructor calls this, and the once flag lets only the first call take effect.
void pinRistGlobalLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        rist_logging_settings settings{};
        settings.log_level = RIST_LOG_WARN;
        settings.log_cb = &forwardRistLog;
        settings.log_cb_arg = nullptr;
        // Zero would be a valid descriptor, so -1 has to say that there is no socket.
        settings.log_socket = -1;
        settings.log_stream = nullptr;
        rist_logging_set_global(&settings);
    });
}

// The Internet checksum: the one's complement of the one's complement sum of the header's 16-bit
// words. Skipping bytes 10 and 11 gives the same result whether or not a checksum is already
// stored there.
uint16_t ipv4HeaderChecksum(const uint8_t *header)
{
    uint32_t sum = 0;
    for (int i = 0; i < kOobHeaderBytes; i += 2) {
        if (i == 10)
            continue; // the checksum field itself
        sum += bigEndian16(header + i);
    }
    // Folds the carries back in, and repeats because a fold can carry again: 0x2fffe gives 0xfffe
    // + 2 = 0x10000, then 0 + 1 = 1, and the result is 0xfffe.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum & 0xffff);
}

// Writes header and payload into buffer and returns their total length, or -1 when an argument is
// unusable, the buffer is too small or an address is not IPv4 text. An empty payload is allowed
// and yields the header alone.
int wrapOobPayload(uint8_t *buffer, std::size_t capacity, const char *source, const char *destination,
                   const uint8_t *payload, int n)
{
    if (!buffer || !source || !destination || n < 0 || (n > 0 && !payload) || n + kOobHeaderBytes > kMaxDatagram ||
        capacity < static_cast<std::size_t>(n + kOobHeaderBytes))
        return -1;
    in_addr sourceAddress{};
    in_addr destinationAddress{};
    if (inet_pton(AF_INET, source, &sourceAddress) != 1 || inet_pton(AF_INET, destination, &destinationAddress) != 1)
        return -1;
    // Fields not written below, such as the type of service, must be zero rather than whatever the
    // buffer held, since the checksum covers them too.
    std::memset(buffer, 0, kOobHeaderBytes);
    buffer[0] = kVersionAndLength;
    putBigEndian16(buffer + 2, static_cast<uint16_t>(n + kOobHeaderBytes));
    putBigEndian16(buffer + 4, kOobIdentification);
    putBigEndian16(buffer + 6, kDontFragment);
    buffer[8] = kTimeToLive;
    buffer[9] = kOobProtocol;
    std::memcpy(buffer + 12, &sourceAddress.s_addr, 4); // already in network order
    std::memcpy(buffer + 16, &destinationAddress.s_addr, 4);
    // Must come after all other header fields, because the sum is taken over them.
    putBigEndian16(buffer + 10, ipv4HeaderChecksum(buffer));
    if (n > 0)
        std::memcpy(buffer + kOobHeaderBytes, payload, static_cast<std::size_t>(n));
    return n + kOobHeaderBytes;
}

// Returns a view into buffer, valid only as long as the buffer is. A null data pointer marks a
// refusal, with the reason in the length: -1 for a size that disagrees with the header, -2 for
// another protocol, -3 for another identification. With a 20-byte header, 30 received bytes whose
// length field reads 0x001e give 10 payload bytes.
OobPayload unwrapOobPayload(int receivedLength, const uint8_t *buffer)
{
    // A block shorter than a header cannot be read as one.
    if (!buffer || receivedLength < kOobHeaderBytes || bigEndian16(buffer + 2) != receivedLength)
        return {nullptr, -1};
    if (buffer[9] != kOobProtocol)
        return {nullptr, -2};
    if (bigEndian16(buffer + 4) != kOobIdentification)
        return {nullptr, -3};
    return {buffer + kOobHeaderBytes, receivedLength - kOobHeaderBytes};
}

namespace {

// Shared by all receivers in the process. Only initFull registers the status callback that moves
// it, so peers of a receiver started with init are not counted.
std::atomic<int> gConnectedPeers{0};

constexpr int kStatsIntervalMs = 1000;
constexpr std::size_t kAuthMessageBytes = 200;

} // namespace

QVRistReceiver::QVRistReceiver()
{
    pinRistGlobalLogging();
    // The receiver's own logging stays silent until beginInit sets its level and stream.
    logging_.log_level = RIST_LOG_DISABLE;
    logging_.log_socket = -1;
}

QVRistReceiver::~QVRistReceiver()
{
    if (context_.load())
        stop();
}

int QVRistReceiver::connectedPeers() { return gConnectedPeers.load(); }

void QVRistReceiver::setDataCallback(DataCallback callback)
{
    onData_.set(std::move(callback));
}

// The caller must hold mutex_. False means that a context already exists; url_ then keeps its
// value, and both init functions return 0 without touching the running receiver.
bool QVRistReceiver::beginInit(const std::string &url, FILE *logStream)
{
    if (context_.load())
        return false;
    url_ = url;
    running_.store(true);
    // Pointing at the member makes librist fill logging_ in place instead of allocating new
    // settings.
    rist_logging_settings *settings = &logging_;
    if (rist_logging_set(&settings, RIST_LOG_INFO, nullptr, nullptr, nullptr, logStream) != 0 && logStream)
        PV_LOG_ERROR("Failed to setup logging!");
    return true;
}

int QVRistReceiver::init(const std::string &url)
{
    std::lock_guard lock(mutex_);
    if (!beginInit(url, nullptr))
        return 0;
    rist_ctx *context = nullptr;
    int ret = rist_receiver_create(&context, RIST_PROFILE_MAIN, &logging_);
    // A null context counts as a failure even when librist returned 0, so 0 is not passed on as
    // success.
    if (ret < 0 || !context)
        return ret < 0 ? ret : -1;
    // Stored before the remaining steps, so that stop or the destructor destroys the context even
    // if one of them fails.
    context_.store(context);
    rist_peer_config config{};
    rist_peer_config_defaults_set(&config);
    // The parser overwrites only what the URL names and leaves the defaults elsewhere. As it fills
    // the local config, there is nothing to free, unlike in initFull.
    rist_peer_config *parsed = &config;
    if (rist_parse_address2(url.c_str(), &parsed) != 0)
        return -1;
    // Blocks reach the data callable as they arrive; nothing waits in librist's queue.
    if ((ret = rist_receiver_data_callback_set2(context, &QVRistReceiver::onDataBlock, this)) < 0)
        return ret;
    rist_peer *peer = nullptr;
    if ((ret = rist_peer_create(context, &peer, &config)) < 0)
        return ret;
    peer_.store(peer);
    if ((ret = rist_start(context)) < 0)
        return ret;
    return 0;
}

// Logs through logging_ and returns the error code, so a failing step of initFull can end in one
// statement.
int QVRistReceiver::failFull(const char *message)
{
    rist_log(&logging_, RIST_LOG_ERROR, "%s", message);
    return -1;
}

int QVRistReceiver::initFull(const std::string &url)
{
    std::lock_guard lock(mutex_);
    if (!beginInit(url, stderr))
        return 0;
    rist_ctx *context = nullptr;
    if (rist_receiver_create(&context, static_cast<rist_profile>(profile_), &logging_) != 0 || !context)
        return failFull("Could not create rist receiver context\n");
    // Must be stored before the handlers are registered: onAuthConnect reads context_ to send its
    // greeting.
    context_.store(context);
    if (rist_auth_handler_set(context, &QVRistReceiver::onAuthConnect, &QVRistReceiver::onAuthDisconnect, this) != 0)
        return failFull("Could not init rist auth handler\n");
    if (rist_connection_status_callback_set(context, &QVRistReceiver::onConnectionStatus, this) == -1)
        return failFull("Could not initialize rist connection status callback\n");
    // With the simple profile neither callback is registered, so onStats does not run and the flow
    // totals do not grow.
    if (profile_ != RIST_PROFILE_SIMPLE) {
        if (rist_oob_callback_set(context, &QVRistReceiver::onOobBlock, this) == -1)
            return failFull("Could not add enable out-of-band data\n");
        if (rist_stats_callback_set(context, kStatsIntervalMs, &QVRistReceiver::onStats, this) == -1)
            return failFull("Could not enable stats callback\n");
    }
    if (rist_receiver_data_callback_set2(context, &QVRistReceiver::onDataBlock, this) != 0)
        return failFull("Could not set the data callback\n");

    // Each comma-separated part of url becomes one peer of the same context; parts beyond
    // kMaxPeers are ignored. Messages count from 1, so the second part is receiver #2.
    std::stringstream list(url);
    std::string peerUrl;
    char message[256];
    for (int i = 0; i < kMaxPeers && std::getline(list, peerUrl, ','); ++i) {
        // Null asks librist to allocate a configuration with defaults, which this loop then owns.
        rist_peer_config *config = nullptr;
        if (rist_parse_address2(peerUrl.c_str(), &config) != 0 || !config) {
            std::snprintf(message, sizeof message, "Could not parse peer options for receiver #%d\n", i + 1);
            return failFull(message);
        }
        rist_log(&logging_, RIST_LOG_INFO,
                 "Link configured with maxrate=%d bufmin=%d bufmax=%d reorder=%d rttmin=%d rttmax=%d "
                 "congestion_control=%d min_retries=%d max_retries=%d\n",
                 config->recovery_maxbitrate, config->recovery_length_min, config->recovery_length_max,
                 config->recovery_reorder_buffer, config->recovery_rtt_min, config->recovery_rtt_max,
                 config->congestion_control_mode, config->min_retries, config->max_retries);
        PV_LOG_DEBUG("peer_config->recovery_length_min:{}, peer_config->recovery_length_max:{}",
                    config->recovery_length_min, config->recovery_length_max);
        rist_peer *peer = nullptr;
        const int created = rist_peer_create(context, &peer, config);
        // Freed before the result is looked at, so both outcomes release it.
        rist_peer_config_free2(&config);
        if (created == -1) {
            std::snprintf(message, sizeof message, "Could not add peer connector to receiver #%i\n", i + 1);
            return failFull(message);
        }
        // Keeps the first peer only; writeOob sends to it.
        if (!peer_.load())
            peer_.store(peer);
    }
    if (rist_start(context) == -1)
        return failFull("Could not start rist receiver\n");
    return 0;
}

// Does nothing to librist when there is no context, so repeated calls are harmless. mutex_ is held
// while rist_destroy waits for librist's threads: a callback that took mutex_, or a data callable
// that called stop, would deadlock. The callbacks here use statsMutex_ or the atomics instead.
void QVRistReceiver::stop()
{
    running_.store(false);
    {
        std::lock_guard lock(mutex_);
        if (rist_ctx *context = context_.load()) {
            PV_LOG_DEBUG("uninitRist--rist_destroy--");
            // Ends librist's threads: no callback runs after this.
            rist_destroy(context);
            context_.store(nullptr);
            peer_.store(nullptr);
            PV_LOG_DEBUG("uninitRist--end--");
        }
    }
    PV_LOG_DEBUG("QVRistReceiver::stop--end--");
}

// Returns a copy, because onStats may change the totals as soon as the lock is released.
std::vector<QVRistReceiver::FlowStats> QVRistReceiver::flowStats() const
{
    std::lock_guard lock(statsMutex_);
    return flowStats_;
}

// Returns the payload length, 0 when no block came within timeoutMs, and -1 without a context or
// destination, on a librist error or for a block that does not fit. Such a block is lost, not kept
// for a larger buffer: 1316 bytes read with a capacity of 1000 give -1 and the block is freed.
int QVRistReceiver::readData(uint8_t *destination, int capacity, int timeoutMs)
{
    rist_ctx *context = context_.load();
    if (!context || !destination)
        return -1;
    rist_data_block *block = nullptr;
    if (rist_receiver_data_read2(context, &block, timeoutMs) < 0)
        return -1;
    if (!block)
        return 0;
    int length = -1;
    // A negative capacity is raised to 0 before the cast, which would otherwise turn it into a
    // huge size and let the copy run past the destination.
    if (block->payload_len <= static_cast<std::size_t>(std::max(capacity, 0))) {
        std::memcpy(destination, block->payload, block->payload_len);
        length = static_cast<int>(block->payload_len);
    }
    rist_receiver_data_block_free2(&block);
    return length;
}

int QVRistReceiver::writeData(const uint8_t *data, int length)
{
    rist_ctx *context = context_.load();
    if (!context || !data || length < 0)
        return -1;
    rist_data_block block{};
    block.payload = data;
    block.payload_len = static_cast<std::size_t>(length);
    return rist_sender_data_write(context, &block);
}

// Sends the bytes as they are, without adding the header of wrapOobPayload; a caller that needs it
// must wrap them first.
int QVRistReceiver::writeOob(const uint8_t *data, int length)
{
    rist_ctx *context = context_.load();
    if (!context || !data || length < 0)
        return -1;
    rist_oob_block block{};
    block.peer = peer_.load();
    block.payload = data;
    block.payload_len = static_cast<std::size_t>(length);
    return rist_oob_write(context, &block);
}

// Needs a context, so it comes after an init. A context has one out-of-band callback: after
// initFull this replaces onOobBlock, and messages are then no longer unwrapped and logged as text.
int QVRistReceiver::enableOob()
{
    rist_ctx *context = context_.load();
    if (!context)
        return -1;
    const int ret = rist_oob_callback_set(context, &QVRistReceiver::onOobForward, this);
    PV_LOG_DEBUG("rist_oob_callback_set,ret={}", ret);
    return ret;
}

void QVRistReceiver::onRecvOob(const uint8_t * /*data*/, int length)
{
    PV_LOG_DEBUG("QVRistReceiver::onRecvOob,length={}", length);
}

// The payload pointer is valid during the call only, since onDataBlock frees the block right
// afterwards.
void QVRistReceiver::deliver(const rist_data_block &block)
{
    if (block.payload && block.payload_len > 0)
        onData_.call(0, static_cast<const uint8_t *>(block.payload), static_cast<int>(block.payload_len));
}

int QVRistReceiver::onDataBlock(void *arg, rist_data_block *block)
{
    if (arg && block)
        static_cast<QVRistReceiver *>(arg)->deliver(*block);
    // librist passes ownership of the block to this callback, so it is freed whether or not it was
    // delivered; without this every block would leak.
    rist_receiver_data_block_free2(&block);
    return 0;
}

int QVRistReceiver::onOobForward(void *arg, const rist_oob_block *block)
{
    if (arg && block && block->payload)
        static_cast<QVRistReceiver *>(arg)->onRecvOob(static_cast<const uint8_t *>(block->payload),
                                                       static_cast<int>(block->payload_len));
    return 0;
}

int QVRistReceiver::onOobBlock(void *arg, const rist_oob_block *block)
{
    auto *self = static_cast<QVRistReceiver *>(arg);
    if (!self || !block || !block->payload)
        return 0;
    const auto *raw = static_cast<const uint8_t *>(block->payload);
    const int rawLength = static_cast<int>(block->payload_len);
    const OobPayload message = unwrapOobPayload(rawLength, raw);
    // The payload has no terminating zero, so the precision limits how much is printed.
    if (message.data)
        rist_log(&self->logging_, RIST_LOG_INFO, "Out-of-band api data received: %.*s\n", message.length,
                 reinterpret_cast<const char *>(message.data));
    // Passes on the whole block, header included, even when unwrapping refused it.
    self->onRecvOob(raw, rawLength);
    return 0;
}

// Greets a new peer with a text naming both ends, wrapped as if sent from the peer's address to
// the local one. Each path returns 0, which tells librist to accept the peer, so a greeting that
// cannot be built does not turn it away.
int QVRistReceiver::onAuthConnect(void *arg, const char *connectingIp, uint16_t connectingPort, const char *localIp,
                                  uint16_t localPort, rist_peer *peer)
{
    auto *self = static_cast<QVRistReceiver *>(arg);
    rist_ctx *context = self ? self->context_.load() : nullptr;
    if (!context)
        return 0;
    char message[kAuthMessageBytes];
    const int written = std::snprintf(message, sizeof message, "auth,%s:%d,%s:%d", connectingIp ? connectingIp : "",
                                      connectingPort, localIp ? localIp : "", localPort);
    // snprintf returns the length the full text would have had, or a negative value on error.
    // Clamping keeps to what the array holds: 230 becomes 199, the last byte being the terminator,
    // and -1 becomes 0.
    const int length = std::clamp(written, 0, static_cast<int>(sizeof message) - 1);
    uint8_t wrapped[kAuthMessageBytes + kOobHeaderBytes];
    const int wrappedLength = wrapOobPayload(wrapped, sizeof wrapped, connectingIp, localIp,
                                                         reinterpret_cast<const uint8_t *>(message), length);
    if (wrappedLength < 0)
        return 0; // not IPv4 text: the greeting has no header to travel in
    rist_log(&self->logging_, RIST_LOG_INFO, "Peer has been authenticated, sending oob/api message: %s\n", message);
    rist_oob_block block{};
    // The greeting goes to the peer that just connected, not to the first one kept in peer_.
    block.peer = peer;
    block.payload = wrapped;
    block.payload_len = static_cast<std::size_t>(wrappedLength);
    rist_oob_write(context, &block);
    return 0;
}

int QVRistReceiver::onAuthDisconnect(void * /*arg*/, rist_peer * /*peer*/) { return 0; }

void QVRistReceiver::onConnectionStatus(void *arg, rist_peer *peer, rist_connection_status status)
{
    auto *self = static_cast<QVRistReceiver *>(arg);
    const bool connected = status == RIST_CONNECTION_ESTABLISHED || status == RIST_CLIENT_CONNECTED;
    // Uses the value returned by the change itself; a separate load could already include another
    // thread's change.
    const int count = connected ? ++gConnectedPeers : --gConnectedPeers;
    if (self)
        rist_log(&self->logging_, RIST_LOG_INFO,
                 "Connection Status changed for Peer %llu, new status is %d, peer connected count is %d\n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(peer)), static_cast<int>(status), count);
}

// Adds each report's figures to the running totals of its flow: reports of 100 and then 120
// received packets make 220. Other kinds of statistics are only freed.
int QVRistReceiver::onStats(void *arg, const rist_stats *stats)
{
    auto *self = static_cast<QVRistReceiver *>(arg);
    if (self && stats && stats->stats_type == RIST_STATS_RECEIVER_FLOW) {
        const rist_stats_receiver_flow &flow = stats->stats.receiver_flow;
        rist_log(&self->logging_, RIST_LOG_INFO, "%s\n", stats->stats_json ? stats->stats_json : "");
        FlowStats total;
        {
            std::lock_guard lock(self->statsMutex_);
            auto found = std::find_if(self->flowStats_.begin(), self->flowStats_.end(),
                                      [&](const FlowStats &s) { return s.flowId == flow.flow_id; });
            if (found == self->flowStats_.end()) {
                self->flowStats_.push_back(FlowStats{flow.flow_id, 0, 0, 0});
                // push_back may move the elements and invalidate found, so it is taken anew.
                found = self->flowStats_.end() - 1;
            }
            found->received += flow.received;
            found->recovered += flow.recovered;
            found->lost += flow.lost;
            // Copied under the lock so that the logging below runs without it and does not hold up
            // flowStats.
            total = *found;
        }
        rist_log(&self->logging_, RIST_LOG_INFO,
                 "{\"flow_cumulative_stats\":{\"flow_id\":%u,\"received\":%llu,\"recovered\":%llu,\"lost\":%llu}}\n",
                 total.flowId, static_cast<unsigned long long>(total.received),
                 static_cast<unsigned long long>(total.recovered), static_cast<unsigned long long>(total.lost));
    }
    // The callback owns the statistics object, so it is freed for every type, including those not
    // used above.
    if (stats)
        rist_stats_free(stats);
    return 0;
}

} // namespace pravelo::media
