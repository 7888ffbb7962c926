/*
 * Carries a RIST stream from the receiver's callback to FFmpeg's reads through a byte-limited
 * queue. Each arriving block is copied, stamped with its time and appended; reads take bytes from
 * the front block, which may span several reads. One mutex covers the queue, its byte count and
 * the stopped flag. That flag is never cleared, so an object serves a single start.
 */
#include "media/pull/RistPullInput.h"

#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace pravelo::media {

namespace {
// How often a waiting read looks at its interrupt.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
} // namespace

RistPullInput::RistPullInput(Interrupt interrupt) : interrupt_(std::move(interrupt)) {}

RistPullInput::~RistPullInput() { stop(); }

std::string RistPullInput::ristAddress(const std::string &url, int bufferMs)
{
    if (bufferMs <= 0)
        return url;
    // With bufferMs 200, a URL without a query gains "?buffer=200", and one ending in "?a=1"
    // becomes "?a=1&buffer=200".
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "buffer=" + std::to_string(bufferMs);
}

int RistPullInput::start(const std::string &address)
{
    // Installed before the receiver starts, so that the stream's first blocks are kept.
    receiver_.setDataCallback([this](int, const uint8_t *data, int length) { queue(data, length); });
    // Without this, quietMs would count from the clock's epoch until the first block came.
    lastArrivalMs_.store(nowMs());
    return receiver_.init(address);
}

AVIOContext *RistPullInput::ioContext()
{
    if (ioContext_)
        return ioContext_.get();
    auto *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    ioContext_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, this, &RistPullInput::readThunk, nullptr, nullptr));
    // The context takes over the buffer only when its allocation succeeds.
    if (!ioContext_)
        av_free(buffer);
    return ioContext_.get();
}

void RistPullInput::stop()
{
    receiver_.setDataCallback(nullptr);
    // Done before mutex_ is taken: a callback still in progress may need that lock to finish.
    if (receiver_.running())
        receiver_.stop();
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        blocks_.clear();
        frontOffset_ = 0;
        queuedBytes_ = 0;
    }
    ready_.notify_all();
}

void RistPullInput::queue(const uint8_t *data, int length)
{
    if (!data || length <= 0)
        return;
    bool firstDrop = false;
    const int64_t arrivedMs = nowMs();
    // Stamped even for a block dropped below, so a full queue does not look like a silent camera.
    lastArrivalMs_.store(arrivedMs);
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        // A block is kept or dropped whole: with 100 bytes of room left, a 1316-byte block is lost
        // but a later 90-byte one still enters.
        if (queuedBytes_ + static_cast<std::size_t>(length) > kQueueLimitBytes) {
            firstDrop = droppedBytes_.fetch_add(static_cast<uint64_t>(length)) == 0;
        } else {
            blocks_.push_back(Block{std::vector<uint8_t>(data, data + length), arrivedMs});
            queuedBytes_ += static_cast<std::size_t>(length);
        }
    }
    if (firstDrop)
        PV_LOG_WARN("RistPullInput: the reader is {} bytes behind; newer stream data is dropped", kQueueLimitBytes);
    ready_.notify_one();
}

int RistPullInput::read(uint8_t *buffer, int size)
{
    if (!buffer || size <= 0)
        return AVERROR(EINVAL);
    std::unique_lock lock(mutex_);
    while (blocks_.empty()) {
        // Looked at only while the queue is empty, and with mutex_ held, so the interrupt must not
        // call queuedBytes or behindMs.
        if (stopped_ || (interrupt_ && interrupt_()))
            return AVERROR_EXIT;
        ready_.wait_for(lock, kWaitSlice);
    }
    const std::vector<uint8_t> &front = blocks_.front().bytes;
    // At least 1, since queue refuses empty blocks and used-up ones are removed; a read never
    // joins two blocks.
    const std::size_t count = std::min(front.size() - frontOffset_, static_cast<std::size_t>(size));
    std::memcpy(buffer, front.data() + frontOffset_, count);
    frontOffset_ += count;
    queuedBytes_ -= count;
    if (frontOffset_ >= front.size()) {
        blocks_.pop_front();
        frontOffset_ = 0;
    }
    return static_cast<int>(count);
}

std::size_t RistPullInput::queuedBytes() const
{
    std::lock_guard lock(mutex_);
    return queuedBytes_;
}

int64_t RistPullInput::quietMs() const { return nowMs() - lastArrivalMs_.load(); }

int64_t RistPullInput::behindMs() const
{
    std::lock_guard lock(mutex_);
    // A partly read block keeps its arrival time, so it counts until its last byte is taken.
    return blocks_.empty() ? 0 : nowMs() - blocks_.front().arrivedMs;
}

int64_t RistPullInput::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int RistPullInput::readThunk(void *opaque, uint8_t *buffer, int size)
{
    auto *input = static_cast<RistPullInput *>(opaque);
    const int got = input->read(buffer, size);
    if (got > 0 && input->watcher_)
        input->watcher_(buffer, static_cast<std::size_t>(got));
    return got;
}

} // namespace pravelo::media
