#include "media/push/QVStreamHandler.h"

#include "platform/Log.h"
#include "platform/PictureMemory.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/frames/DateFormat.h"
#include "media/picture/QVStreamVideoScale.h"
#include "media/stream/QVStreamUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/time.h>
}

namespace pravelo::media {

// ---------------------------------------------------------------------------------------------
// QVStreamHandler

QVStreamHandler::QVStreamHandler(uint32_t type, std::shared_ptr<EncoderPool> pool)
    : pool_(std::move(pool)), share_(std::make_shared<EncoderShare>()), streamType_(type)
{
    share_->encoder().setPacketTrace(false);
}

QVStreamHandler::~QVStreamHandler() { stop(); }

QVEncoderParamContext QVStreamHandler::fps(int64_t fps, int64_t quality, bool enableScreen, bool enableSound) const
{
    QVEncoderParamContext context;
    const QVResolutionModel size = QVStreamUtils::videoQualityResolution(quality);
    context.inWidth = size.width;
    context.inHeight = size.height;
    context.fps = QVStreamUtils::videoFps(fps);
    context.resolution = static_cast<int32_t>(quality + 1);
    context.videoEnable = enableScreen;
    context.audioEnable = enableSound;
    return context;
}

void QVStreamHandler::setVideoQuality(int64_t quality, int64_t fps, const std::string &url)
{
    context_ = this->fps(fps, quality, true, true);
    path_ = url;
}

void QVStreamHandler::setLivingBitrateListen(BitrateListener listener)
{
    livingBitrateListen_.set(std::move(listener));
}

void QVStreamHandler::setStopGrace(int64_t us)
{
    stopGraceUs_ = us;
    share_->encoder().setStopGrace(us);
}

std::string QVStreamHandler::getLastPath() const { return path_; }

std::string QVStreamHandler::recordingFilePath(const std::string &folder, std::time_t when)
{
    const std::string stamp = formatDate(static_cast<std::int64_t>(when) * 1000, "yyyyMMdd-HHmmss");
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    for (int n = 0; n < 1000; ++n) {
        std::string name = base;
        name.append("TOVAN-REC-").append(stamp);
        if (n > 0)
            name.append(1, '-').append(std::to_string(n));
        name.append(".mp4");
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST) {
            PV_LOG_ERROR("QVStreamHandler::recordingFilePath: cannot create {}: {}", name, std::strerror(errno));
            return {};
        }
    }
    PV_LOG_ERROR("QVStreamHandler::recordingFilePath: no free name for {}TOVAN-REC-{}", base, stamp);
    return {};
}

bool QVStreamHandler::start()
{
    if (running_.load())
        return true;
    if (startAbandoned_.load())
        return false;
    if (streamType_ == kTypeLive &&
        std::none_of(liveInfos_.begin(), liveInfos_.end(), [](const auto &info) { return info != nullptr; }))
        return false;
    const bool started = streamType_ == kTypeLive ? startLive() : startRecording();
    running_ = started;
    if (!started)
        stop();
    return started;
}

bool QVStreamHandler::joinEncoder()
{
    EncoderShare::Sink sink = [this](const AVPacket *packet) { takePacket(packet); };
    std::optional<EncoderPool::Joined> joined;
    if (pool_) {
        joined = pool_->join(context_, std::move(sink), share_);
    } else if (std::optional<int> id = share_->open(context_, std::move(sink))) {
        joined = EncoderPool::Joined{share_, *id, true};
    }
    if (!joined)
        return false;
    share_ = joined->share;
    shareUser_ = joined->id;
    joinedRunning_ = !joined->started;
    return true;
}

void QVStreamHandler::leaveEncoder()
{
    if (shareUser_)
        share_->leave(*shareUser_); // the last user's leave drains the encoder into its sink
    shareUser_.reset();
    takingPackets_ = false;
}

void QVStreamHandler::takePacket(const AVPacket *packet)
{
    if (!takingPackets_.load())
        return;
    if (packetObserver_)
        packetObserver_(packet);
    if (streamType_ == kTypeLive)
        writer_->push(packet);
    else
        recording_.write(packet);
}

bool QVStreamHandler::startRecording()
{
    lastFile_ = recordingFilePath(path_, std::time(nullptr));
    if (lastFile_.empty())
        return false;
    const bool ok = joinEncoder() && recording_.open(encoder().audioCodecContext(), encoder().videoCodecContext(),
                                                      lastFile_, !joinedRunning_);
    if (!ok) {
        leaveEncoder();
        struct stat info {};
        if (::stat(lastFile_.c_str(), &info) == 0 && info.st_size == 0)
            ::unlink(lastFile_.c_str()); // the reserved name was never written
        return false;
    }
    takingPackets_ = true;
    // A file that joins a running encoder begins at its next picture rather than up to two
    // seconds later at the next regular key picture.
    if (joinedRunning_)
        encoder().requestKeyFrame();
    return true;
}

bool QVStreamHandler::startLive()
{
    {
        std::lock_guard lock(outputsMutex_);
        destinations_.clear();
        for (const auto &info : liveInfos_)
            if (info) {
                info->clearFailure();
                destinations_.push_back({info, nullptr, {}, false});
            }
    }

    // The encoder only makes packets: every destination has a muxer of its own, so none of them
    // can take the others down with it.
    const bool ok = joinEncoder();
    if (!ok) {
        for (const Destination &destination : destinations_)
            destination.info->setPushing(false);
        return false;
    }
    QVEncoder &encoder = this->encoder();
    encoder.setErrorCallback([](const std::string &text, int code) {
        if (code == 0)
            return; // notes and traces say nothing about the push
        PV_LOG_ERROR("推流失败~~~~~ 错误码: {}, 错误信息: {}", code, text.c_str());
    });
    encoder.setBitrateCallback([this](double bitrate, int fps) { livingBitrateListen_.callCopy(fps, bitrate); });

    std::vector<std::string> urls;
    for (const Destination &destination : destinations_)
        urls.push_back(destination.info->url);
    reconnector_ = std::make_shared<PushReconnector>(encoder.audioCodecContext(), encoder.videoCodecContext(),
                                                     std::move(urls), reconnectDelays_);
    if (!reconnector_->start())
        PV_LOG_WARN("QVStreamHandler::start: failed destinations will not be opened again");

    size_t opened = 0;
    for (size_t i = 0; i < destinations_.size(); ++i) {
        Destination &destination = destinations_[i];
        {
            std::lock_guard lock(outputsMutex_);
            destination.output = std::make_unique<QVPushOutput>();
            if (startAbandoned_.load())
                destination.output->setIOTimeout(0);
        }
        if (destination.output->open(encoder.audioCodecContext(), encoder.videoCodecContext(),
                                     destination.info->url, 0)) {
            ++opened;
            destination.info->setStream(destination.output.get());
            destination.info->setPushing(true);
            // A joined encoder's stream is already under way: a viewer decodes from a key picture.
            destination.awaitingKey = joinedRunning_;
        } else {
            PV_LOG_WARN("QVStreamHandler::start: destination {} ({}) refused", i, destination.info->type);
            failDestination(i, destination.output->openError(),
                            destination.output->openErrorApi() + ": " +
                                errorDescription(destination.output->openError()));
        }
    }
    if (opened == 0 || startAbandoned_.load())
        return false;
    {
        std::lock_guard lock(outputsMutex_);
        outputsClosed_ = false;
    }
    writer_ = std::make_unique<PacketWriter>([this](const AVPacket *packet) { writeStream(packet); });
    if (!writer_->start())
        return false;
    takingPackets_ = true;
    if (joinedRunning_)
        encoder.requestKeyFrame();
    return true;
}

void QVStreamHandler::failDestination(size_t index, int code, const std::string &text)
{
    Destination &destination = destinations_[index];
    destination.failed = true;
    // The failure is told last: whoever sees it sees the destination already without its stream.
    destination.info->setPushing(false);
    destination.info->setStream(nullptr);
    destination.info->setFailure(code, text);
    std::unique_ptr<QVPushOutput> dead;
    {
        std::lock_guard lock(outputsMutex_);
        dead = std::move(destination.output);
    }
    if (reconnector_)
        reconnector_->failed(index, std::move(dead));
}

bool QVStreamHandler::resume(size_t index)
{
    Destination &destination = destinations_[index];
    std::unique_ptr<QVPushOutput> output = reconnector_ ? reconnector_->takeReopened(index) : nullptr;
    if (!output)
        return false;
    destination.info->setStream(output.get());
    {
        std::lock_guard lock(outputsMutex_);
        destination.output = std::move(output);
    }
    destination.failed = false;
    destination.awaitingKey = true;
    // The new connection starts with the next picture, not the next regular key picture (up to two
    // seconds away).
    encoder().requestKeyFrame();
    destination.writePolicy = {};
    destination.info->clearFailure();
    return true;
}

size_t QVStreamHandler::indexOf(const QVLivingInfos *info) const
{
    size_t index = 0;
    while (index < destinations_.size() && destinations_[index].info.get() != info)
        ++index;
    return index;
}

bool QVStreamHandler::addDestination(const std::shared_ptr<QVLivingInfos> &info)
{
    std::shared_ptr<PushReconnector> reconnector;
    {
        std::lock_guard lock(outputsMutex_);
        if (!outputsClosed_ && streamType_ == kTypeLive)
            reconnector = reconnector_;
    }
    if (!info || !reconnector) {
        PV_LOG_WARN("QVStreamHandler::addDestination: the live job does not run");
        return false;
    }
    const std::string url = info->url;
    int failure = 0;
    std::string api;
    std::unique_ptr<QVPushOutput> output = reconnector->openNow(url, failure, api);
    if (!output) {
        PV_LOG_WARN("QVStreamHandler::addDestination: destination ({}) refused", info->type);
        info->setPushing(false);
        info->setFailure(failure, api + ": " + errorDescription(failure));
        return false;
    }
    std::lock_guard lock(outputsMutex_);
    if (outputsClosed_) {
        output->limitBlocking(0);
        return false; // the job stopped meanwhile; the muxer closes here
    }
    info->clearFailure();
    changes_.push_back({info, std::move(output), url});
    changesWaiting_ = true;
    return true;
}

void QVStreamHandler::retire(const std::shared_ptr<QVLivingInfos> &info)
{
    std::lock_guard lock(outputsMutex_);
    if (outputsClosed_ || !info)
        return;
    // Stopped at once, so no attempt under way puts it back; the writer lets go of its muxer.
    if (const size_t index = indexOf(info.get()); index < destinations_.size() && reconnector_)
        reconnector_->retire(index);
    changes_.push_back({info, nullptr, {}});
    changesWaiting_ = true;
}

void QVStreamHandler::applyChanges()
{
    std::vector<Change> changes;
    std::lock_guard lock(outputsMutex_);
    changes.swap(changes_);
    changesWaiting_ = false;
    for (Change &change : changes) {
        size_t index = indexOf(change.info.get());
        if (index == destinations_.size()) {
            if (!change.output)
                continue; // retiring what never was a destination
            destinations_.push_back({change.info, nullptr, {}, true});
        }
        Destination &destination = destinations_[index];
        if (reconnector_) {
            reconnector_->dispose(std::move(destination.output));
            if (change.output)
                reconnector_->setAddress(index, change.url);
            else
                reconnector_->retire(index);
        }
        destination.output.reset();
        destination.info->setStream(change.output.get());
        destination.failed = !change.output;
        destination.awaitingKey = true;
        destination.writePolicy = {};
        if (!change.output)
            destination.info->setPushing(false);
        destination.output = std::move(change.output);
    }
}

void QVStreamHandler::writeStream(const AVPacket *packet)
{
    if (changesWaiting_.load())
        applyChanges();
    for (size_t i = 0; i < destinations_.size(); ++i) {
        Destination &destination = destinations_[i];
        if (destination.failed && !resume(i))
            continue;
        if (!destination.output)
            continue;
        if (destination.awaitingKey) {
            // A viewer joining the new connection can decode nothing before a key picture.
            if (packet->stream_index != 0 || !(packet->flags & AV_PKT_FLAG_KEY))
                continue;
            destination.awaitingKey = false;
        }
        const int ret = destination.output->write(packet);
        if (ret == 0) {
            destination.writePolicy.onSuccess();
            destination.info->setPushing(true);
            continue;
        }
        destination.info->setPushing(false);
        // A dead connection, or failures that go on, end this destination only.
        if (destination.writePolicy.onFailure(ret, av_gettime())) {
            const std::string text = "av_interleaved_write_frame: " + errorDescription(ret);
            PV_LOG_WARN("QVStreamHandler::writeStream: destination {} ({}) failed: {}", i, destination.info->type,
                        text);
            failDestination(i, ret, text);
        }
    }
}

void QVStreamHandler::closeOutputs()
{
    for (Destination &destination : destinations_) {
        if (!destination.output)
            continue;
        destination.output->close();
        destination.info->setStream(nullptr);
        destination.info->setPushing(false);
        std::lock_guard lock(outputsMutex_);
        destination.output.reset();
    }
}

bool QVStreamHandler::stop()
{
    // From here on the job takes no frames: an encoder it shares goes on for its other users.
    const bool wasRunning = running_.exchange(false);
    {
        std::lock_guard lock(outputsMutex_);
        outputsClosed_ = true; // no destination is added from here on
    }
    // No destination is opened again from here on; an attempt under way gives up after the grace.
    if (reconnector_)
        reconnector_->stop(stopGraceUs_);
    // A destination that stalls does not hold the stop up for longer than the grace.
    {
        std::lock_guard lock(outputsMutex_);
        for (Destination &destination : destinations_)
            if (destination.output)
                destination.output->limitBlocking(stopGraceUs_);
    }
    if (streamType_ == kTypeLive && shareUser_) {
        // The callables point into this job; a recording sharing the encoder needs none of them.
        encoder().clearErrorCallback();
        encoder().clearBitrateCallback();
    }
    // The last user's leave drains the encoder into this job; after it no packet comes.
    leaveEncoder();
    if (writer_)
        writer_->finish(stopGraceUs_); // what the encoder drained reaches the destinations
    writer_.reset();
    {
        std::lock_guard lock(outputsMutex_);
        for (Change &change : changes_)
            if (change.output)
                change.output->limitBlocking(stopGraceUs_);
        changes_.clear(); // opened for a writer that is gone: closed here
        changesWaiting_ = false;
    }
    closeOutputs();
    reconnector_.reset(); // closes what it still holds
    recording_.close();
    // The job's threads are gone and its outputs closed: what they freed goes back to the system.
    if (wasRunning)
        platform::releaseFreedPictureMemory();
    return true;
}

void QVStreamHandler::abandonStart()
{
    startAbandoned_ = true;
    // The destinations being opened give up now, the ones not opened yet at once.
    std::lock_guard lock(outputsMutex_);
    for (Destination &destination : destinations_)
        if (destination.output) {
            destination.output->setIOTimeout(0);
            destination.output->limitBlocking(0);
        }
}

bool QVStreamHandler::handOverTo(const QVStreamHandler &next)
{
    const bool shared = shareUser_ && next.shareUser_ && share_ == next.share_ && streamType_ == kTypeRecording &&
                        next.streamType_ == kTypeRecording;
    if (!shared) {
        stop();
        return false;
    }
    recording_.endWhereBegins(&next.recording_);
    return true;
}

void QVStreamHandler::enQueueVideoFrame(const AVFrame *frame)
{
    if (!running_.load() || !frame)
        return;
    // A reference to a shared picture, else a plain copy the encoder's compositor takes over.
    if (AVFrame *reference = referenceOrCopy(frame))
        encoder().enqueueVideoFrame(reference);
}

void QVStreamHandler::enQueueAudioFrame(const AVFrame *frame)
{
    if (!running_.load() || !frame)
        return;
    if (AVFrame *reference = av_frame_clone(frame))
        encoder().enqueueAudioFrame(reference);
}

void QVStreamHandler::openScreen(bool open)
{
    if (running_.load())
        encoder().setVideoEnabled(open);
}

void QVStreamHandler::openSound(bool open)
{
    if (running_.load())
        encoder().setAudioEnabled(open);
}

} // namespace pravelo::media
