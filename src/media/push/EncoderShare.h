#pragma once
// One encoder used by every output job that asks for the same parameters. The live push and the
// local recording of the same quality and frame rate then encode the programme once, as a single
// encoder feeding a tee would, instead of each running a copy of the same H.264 and AAC work.
//
// A share's encoder only makes packets (QVEncoder::kOutputPackets); each user joins with a sink
// that is handed every packet from then on. The encoder runs from the first join until the last
// user leaves: that leave stops it first, so the last user's sink still takes the drained end of
// the stream. A share whose last user has left takes no new user; the pool then starts another.
//
// Threads: join and leave from any thread except the encoder's worker; the sinks run on the
// worker, one packet at a time, never after their leave has returned.

#include "media/push/QVEncoder.h"
#include "media/push/QVEncoderParamContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pravelo::media {

bool operator==(const QVEncoderParamContext &a, const QVEncoderParamContext &b);

class EncoderShare {
public:
    using Sink = std::function<void(const AVPacket *packet)>;

    EncoderShare();
    ~EncoderShare(); // stops the encoder

    EncoderShare(const EncoderShare &) = delete;
    EncoderShare &operator=(const EncoderShare &) = delete;

    // Starts the encoder with params and sink as its first user; the user's id, or none when the
    // share is in use or the encoder cannot start (reported through its error callable).
    std::optional<int> open(const QVEncoderParamContext &params, Sink sink);
    // Adds a user to the running encoder; none once the last user has left.
    std::optional<int> join(Sink sink);
    // Removes the user; the last one stops the encoder first.
    void leave(int id);

    // Whether the encoder runs with these parameters and takes users.
    bool serves(const QVEncoderParamContext &params) const;
    QVEncoder &encoder() { return encoder_; }
    const QVEncoder &encoder() const { return encoder_; }

private:
    void dispatch(const AVPacket *packet);

    QVEncoder encoder_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Sink>> sinks_; // guarded by mutex_
    int nextId_ = 0;                          // guarded by mutex_
    bool open_ = false;                       // guarded by mutex_: takes users
    QVEncoderParamContext params_;            // guarded by mutex_
};

// The shares of the output jobs of one studio. A job joins the running share whose parameters
// equal its own, or starts its spare share when none runs.
//
// Threads: any, except an encoder's worker.
class EncoderPool {
public:
    struct Joined {
        std::shared_ptr<EncoderShare> share;
        int id = 0;
        bool started = false; // the encoder started with this user: its stream begins now
    };

    // The running share for params with sink joined, else spare opened with it; none when spare
    // cannot start.
    std::optional<Joined> join(const QVEncoderParamContext &params, EncoderShare::Sink sink,
                               const std::shared_ptr<EncoderShare> &spare);
    // How many shares run now.
    int running() const;
    // Installed on every encoder the pool starts from now on (QVEncoder::setBehindCallback).
    void setBehindCallback(QVEncoder::BehindCallback callback);

private:
    mutable std::mutex mutex_; // one join at a time, so two equal jobs never start two encoders
    std::vector<std::weak_ptr<EncoderShare>> shares_; // guarded by mutex_
    QVEncoder::BehindCallback behind_;                // guarded by mutex_
};

} // namespace pravelo::media
