/*
 * Lets users who want the same stream share one running encoder. The pool looks for a share with
 * equal parameters and joins it, or else opens the caller's spare; the last user to leave stops
 * the encoder. Packets go from the encoder's worker to the sinks under the share's mutex, so the
 * encoder is stopped without holding it. The pool keeps only weak references, and its own lock is
 * taken before a share's.
 */
#include "media/push/EncoderShare.h"

#include <algorithm>

namespace pravelo::media {

// Decides who may share an encoder: users who differ only in a field not compared here get the
// same stream.
bool operator==(const QVEncoderParamContext &a, const QVEncoderParamContext &b)
{
    return a.inWidth == b.inWidth && a.inHeight == b.inHeight && a.fps == b.fps && a.videoEnable == b.videoEnable &&
           a.audioEnable == b.audioEnable && a.resolution == b.resolution && a.maxAudioBitrate == b.maxAudioBitrate &&
           a.maxVideoBitrate == b.maxVideoBitrate;
}

// ---------------------------------------------------------------------------------------------
// EncoderShare

EncoderShare::EncoderShare()
{
    encoder_.setPacketCallback([this](const AVPacket *packet) { dispatch(packet); });
}

EncoderShare::~EncoderShare()
{
    // The worker hands packets to the sinks: it ends before they go.
    encoder_.stop();
    encoder_.clearPacketCallback();
}

std::optional<int> EncoderShare::open(const QVEncoderParamContext &params, Sink sink)
{
    std::lock_guard lock(mutex_);
    // open_ alone is not enough: leave clears it while the encoder still drains into the last
    // sink.
    if (open_ || !sinks_.empty() || encoder_.isRunning())
        return std::nullopt;
    // The worker's first packets wait on the mutex until the user's sink is in.
    if (!encoder_.init(std::string(), params, QVEncoder::kOutputPackets) || !encoder_.start())
        return std::nullopt;
    params_ = params;
    open_ = true;
    // Ids only count up, so an id that has left does not come to mean a later user's sink.
    const int id = nextId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

std::optional<int> EncoderShare::join(Sink sink)
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return std::nullopt;
    const int id = nextId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void EncoderShare::leave(int id)
{
    {
        std::lock_guard lock(mutex_);
        // An id that is not in the list is never the last, so leaving twice erases nothing and
        // does not stop the encoder.
        const bool last = sinks_.size() == 1 && sinks_.front().first == id;
        if (!last) {
            std::erase_if(sinks_, [id](const auto &entry) { return entry.first == id; });
            return;
        }
        open_ = false; // nobody joins an encoder that is about to stop
    }
    // Called with the lock released, because the worker needs it in dispatch to hand over the
    // packets still to come; holding it here would block both.
    encoder_.stop(); // drains into the last sink
    std::lock_guard lock(mutex_);
    std::erase_if(sinks_, [id](const auto &entry) { return entry.first == id; });
}

bool EncoderShare::serves(const QVEncoderParamContext &params) const
{
    std::lock_guard lock(mutex_);
    return open_ && params_ == params && encoder_.isRunning();
}

void EncoderShare::dispatch(const AVPacket *packet)
{
    // Held through all the sinks, so a slow one delays the others as well as anyone joining or
    // leaving.
    std::lock_guard lock(mutex_);
    for (const auto &[id, sink] : sinks_)
        sink(packet);
}

// ---------------------------------------------------------------------------------------------
// EncoderPool

std::optional<EncoderPool::Joined> EncoderPool::join(const QVEncoderParamContext &params, EncoderShare::Sink sink,
                                                     const std::shared_ptr<EncoderShare> &spare)
{
    std::lock_guard lock(mutex_);
    std::erase_if(shares_, [](const auto &weak) { return weak.expired(); });
    for (const auto &weak : shares_) {
        std::shared_ptr<EncoderShare> share = weak.lock();
        if (!share || !share->serves(params))
            continue;
        // Passes a copy of the sink, since the share may have closed after serves answered; the
        // sink is then still whole for the next share or the spare.
        if (std::optional<int> id = share->join(sink))
            return Joined{share, *id, false};
    }
    if (!spare)
        return std::nullopt;
    // Set before open starts the worker, so the callback is in place from the first packet.
    if (behind_)
        spare->encoder().setBehindCallback(behind_);
    std::optional<int> id = spare->open(params, std::move(sink));
    if (!id)
        return std::nullopt;
    // A spare that was opened before may still be listed; a second entry would make running count
    // it twice.
    if (std::none_of(shares_.begin(), shares_.end(), [&](const auto &weak) { return weak.lock() == spare; }))
        shares_.push_back(spare);
    return Joined{spare, *id, true};
}

void EncoderPool::setBehindCallback(QVEncoder::BehindCallback callback)
{
    // Reaches only the encoders opened from now on; shares already running keep what they were
    // given.
    std::lock_guard lock(mutex_);
    behind_ = std::move(callback);
}

int EncoderPool::running() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(shares_.begin(), shares_.end(), [](const auto &weak) {
        const std::shared_ptr<EncoderShare> share = weak.lock();
        return share && share->encoder().isRunning();
    }));
}

} // namespace pravelo::media
