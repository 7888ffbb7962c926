#include "media/push/RecordingSink.h"

#include "media/ffmpeg/AVPtr.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/push/QVEncoder.h"
#include "platform/Log.h"

#include <chrono>

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

bool RecordingSink::open(const AVCodecContext *audio, const AVCodecContext *video, const std::string &file,
                         bool fromStreamStart)
{
    file_ = file;
    if (fromStreamStart) {
        std::lock_guard lock(mutex_);
        startSeconds_ = 0.0;
    }
    if (!output_.open(audio, video, file, 1)) {
        PV_LOG_ERROR("RecordingSink: cannot open {}: {}: {}", file, output_.openErrorApi(),
                     errorDescription(output_.openError()));
        return false;
    }
    open_ = true;
    return true;
}

void RecordingSink::write(const AVPacket *packet)
{
    if (!open_.load() || failed_.load() || !packet || packet->time_base.den <= 0 || packet->pts == AV_NOPTS_VALUE)
        return;
    const double seconds = static_cast<double>(packet->pts) * av_q2d(packet->time_base);
    const bool video = packet->stream_index == 0;
    double start = 0;
    {
        std::unique_lock lock(mutex_);
        if (endSeconds_ < 0 && successor_) {
            // The next file begins at the first key picture asked for (it is handed the packet
            // after this file): this one ends before it.
            if (const std::optional<double> next = successor_->startSeconds())
                endSeconds_ = *next;
            else if (QVEncoder::isRequestedKey(packet))
                endSeconds_ = seconds;
        }
        if (endSeconds_ >= 0 && seconds >= endSeconds_) {
            (video ? videoEnded_ : audioEnded_) = true;
            if (videoEnded_ && audioEnded_) {
                lock.unlock();
                close(); // both tracks have reached the next file: this one is complete
            }
            return;
        }
        if (!startSeconds_) {
            // Nothing decodes before a key picture, and the one asked for is where the pictures
            // given after this file's start begin.
            if (!video)
                return;
            const bool asked = QVEncoder::isRequestedKey(packet);
            const bool waitedLong = ++picturesWaited_ > kKeyWaitPictures;
            if (!asked && !(waitedLong && (packet->flags & AV_PKT_FLAG_KEY)))
                return;
            startSeconds_ = seconds;
            PV_LOG_INFO("RecordingSink: {} begins at {:.3f} s of the stream ({} key picture)", file_, seconds,
                        asked ? "the asked-for" : "a regular");
        }
        start = *startSeconds_;
        if (start > 0 && seconds < start)
            return; // sound from before the file's first picture
    }
    AVPacketPtr moved = makePacket();
    if (!moved || av_packet_ref(moved.get(), packet) < 0)
        return;
    // The file starts at zero: a file that begins inside a running stream has its times moved.
    // (A file from the stream's own start moves nothing and keeps the sound's lead-in.)
    if (start > 0) {
        const int64_t offset = av_rescale_q(llrint(start * AV_TIME_BASE), AV_TIME_BASE_Q, packet->time_base);
        moved->pts -= offset;
        if (moved->dts != AV_NOPTS_VALUE)
            moved->dts -= offset;
    }
    const int ret = output_.write(moved.get());
    if (ret == 0) {
        writePolicy_.onSuccess();
        failing_ = false;
        ++(video ? pictures_ : soundPackets_);
        return;
    }
    if (!failing_) // once per run of failures
        PV_LOG_WARN("RecordingSink: a write to {} failed: {}", file_, errorDescription(ret));
    failing_ = true;
    if (writePolicy_.onFailure(ret, av_gettime())) {
        failed_ = true;
        PV_LOG_ERROR("RecordingSink: writing {} failed for good: {}; the file keeps what it has", file_,
                     errorDescription(ret));
        failureListener_.callCopy();
    }
}

void RecordingSink::close()
{
    if (open_.exchange(false))
        PV_LOG_INFO("RecordingSink: {} holds {} pictures and {} sound packets", file_, pictures_, soundPackets_);
    output_.close();
}

std::optional<double> RecordingSink::startSeconds() const
{
    std::lock_guard lock(mutex_);
    return startSeconds_;
}

void RecordingSink::endWhereBegins(const RecordingSink *next)
{
    std::lock_guard lock(mutex_);
    successor_ = next;
}

} // namespace pravelo::media
