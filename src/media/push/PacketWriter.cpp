/*
 * Packets cross from the encoder's thread to the writer's through queue_, under one mutex. push
 * adds copies at the back, run takes them off the front and calls the write callable unlocked, and
 * finish gives run a limited time before it empties the queue and joins. finishing_ is not set
 * back, so a writer serves one run.
 */
#include "media/push/PacketWriter.h"

#include "platform/Log.h"

#include <chrono>

namespace pravelo::media {

PacketWriter::PacketWriter(Write write) : write_(std::move(write)) {}

PacketWriter::~PacketWriter() { finish(0); }

bool PacketWriter::start()
{
    if (thread_)
        return false;
    thread_ = QVFFThread::startNamed("push-writer", [this] { run(); });
    return thread_ != nullptr;
}

void PacketWriter::push(const AVPacket *packet)
{
    if (!packet)
        return;
    std::lock_guard lock(mutex_);
    if (finishing_ || !thread_)
        return;
    // Only a key packet of stream 0 ends the wait; packets of other streams are dropped too until
    // it arrives, so the output resumes on a picture that can be decoded.
    if (awaitingKey_) {
        if (packet->stream_index != 0 || !(packet->flags & AV_PKT_FLAG_KEY)) {
            ++dropped_;
            return;
        }
        awaitingKey_ = false;
    }
    if (queue_.size() >= kMaxQueued) {
        PV_LOG_WARN("PacketWriter: the live push is {} packets behind; they are let go up to the next key picture",
                    queue_.size());
        // The packet that finds the queue full goes as well: 450 queued and this one add 451 to
        // the count.
        dropped_ += queue_.size() + 1;
        queue_.clear();
        awaitingKey_ = true;
        return;
    }
    // A copy of its own rather than a reference: the encoder's packet buffers stay the encoder's
    // thread's, and this one is made here and freed on the writer's thread only.
    AVPacketPtr copy = makePacket();
    if (!copy || av_packet_ref(copy.get(), packet) < 0 || av_packet_make_writable(copy.get()) < 0) {
        ++dropped_;
        return;
    }
    queue_.push_back(std::move(copy));
    changed_.notify_all();
}

void PacketWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty())
            return; // finishing, and everything written
        AVPacketPtr packet = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        write_(packet.get());
        packet.reset();
        lock.lock();
        // finish waits on the same condition variable for the queue to run empty.
        changed_.notify_all();
    }
}

void PacketWriter::finish(int64_t graceUs)
{
    {
        std::unique_lock lock(mutex_);
        if (!thread_)
            return;
        finishing_ = true;
        changed_.notify_all();
        // Waiting gives the mutex up, so run can go on taking packets. A grace of zero or less
        // checks the queue once and lets the rest go.
        const bool written = changed_.wait_for(lock, std::chrono::microseconds(graceUs > 0 ? graceUs : 0),
                                               [this] { return queue_.empty(); });
        if (!written) {
            dropped_ += queue_.size();
            queue_.clear();
        }
    }
    thread_->join(); // after the write in progress, which the owner's watchdog bounds
    thread_.reset();
}

std::size_t PacketWriter::dropped() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

} // namespace pravelo::media
