/*
 * Plays a RIST feed through FFmpeg: received blocks go into a queue, FFmpeg's demuxer pulls bytes
 * out of it through a custom read callback, and decoded pictures go to the frame callable.
 * listMutex_ covers the queue between the receiver's thread and the reading thread, while ioMutex_
 * covers the FFmpeg contexts. isRun_ governs both sides: while it is false, reads fail and the
 * decode loop ends. start opens the input, doDecode then loops on the calling thread (opening the
 * input itself if none is open), and stop undoes it all.
 */
#include "media/pull/QVTSDemuxer.h"

#include "media/ffmpeg/AVPtr.h"
#include "media/ffmpeg/MediaReports.h"

#include <algorithm>
#include <chrono>
#include "platform/Log.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
#include <libavutil/time.h>
}

namespace pravelo::media {

namespace {
// A waiting read looks at the open deadline this often.
constexpr auto kReadWaitSlice = std::chrono::milliseconds(50);

// Microseconds from an arbitrary starting point, cut to milliseconds (2,500,999 becomes 2500), so
// only differences between two values mean anything.
int64_t nowMs() { return av_gettime_relative() / 1000; }
} // namespace

QVTSDemuxer::QVTSDemuxer(std::string listenUrl)
    : listenUrl_(std::move(listenUrl))
{
}

QVTSDemuxer::~QVTSDemuxer()
{
    if (isRun_.load() || formatContext_ || codecContext_ || receiver_.running())
        stop();
}

void QVTSDemuxer::setFrameCallback(FrameCallback callback)
{
    onFrame_.set(std::move(callback));
}

int QVTSDemuxer::start()
{
    if (isRun_.load()) {
        PV_LOG_DEBUG("QVTSDemuxer::start()--isRun=true--");
        return 0;
    }
    PV_LOG_DEBUG("QVTSDemuxer::start()--begin--");
    // Must be true before the input is opened: readInput and interruptThunk both take false as an
    // order to give up, so the open would fail at once.
    isRun_.store(true);
    // Installed before the receiver starts, so that the stream's first blocks are kept.
    receiver_.setDataCallback([this](int, const uint8_t *data, int length) { queueBlock(data, length); });
    receiver_.init(listenUrl_);
    int ret = 0;
    {
        std::lock_guard lock(ioMutex_);
        ret = openInputLocked();
    }
    PV_LOG_DEBUG("QVTSDemuxer::start()--end--");
    return ret;
}

// Copies the bytes, so data need not outlive the call. A null or empty block is still queued as an
// empty entry, which readInput later drops.
void QVTSDemuxer::queueBlock(const uint8_t *data, int length)
{
    {
        std::lock_guard lock(listMutex_);
        Block block;
        if (data && length > 0)
            block.bytes.assign(data, data + length);
        blocks_.push_back(std::move(block));
    }
    dataReady_.notify_one();
}

// Counts whole entries: a block already partly read still counts as one until its last byte is
// taken.
std::size_t QVTSDemuxer::queuedBlocks() const
{
    std::lock_guard lock(listMutex_);
    return blocks_.size();
}

// Applies only while an open is in progress; once opening_ is false, a quiet stream may keep a
// read waiting without limit.
bool QVTSDemuxer::openDeadlinePassed() const
{
    return opening_.load() && nowMs() - openStartMs_.load() > kOpenTimeoutMs;
}

int QVTSDemuxer::readInput(uint8_t *buffer, int size)
{
    std::unique_lock lock(listMutex_);
    while (true) {
        // Empty blocks carry nothing: skip them instead of ending the stream with a zero read.
        while (!blocks_.empty() && blocks_.front().offset >= blocks_.front().bytes.size())
            blocks_.pop_front();
        // Tested before the queue, so after a stop the blocks still waiting are not handed out.
        if (!isRun_.load())
            return -1;
        if (!blocks_.empty())
            break;
        // A read waiting for the stream's first bytes must still end when the open is overdue.
        if (openDeadlinePassed())
            return AVERROR_EXIT;
        dataReady_.wait_for(lock, kReadWaitSlice);
    }
    // A read takes from one block at most, and offset remembers the rest. With a block of 1316
    // bytes and a size of 1000, the first read returns 1000 and the second 316, after which the
    // block is removed. The max keeps a negative size from turning into a huge unsigned count.
    Block &block = blocks_.front();
    const std::size_t count = std::min(block.bytes.size() - block.offset, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, block.bytes.data() + block.offset, count);
    block.offset += count;
    if (block.offset >= block.bytes.size())
        blocks_.pop_front();
    return static_cast<int>(count);
}

int QVTSDemuxer::readThunk(void *opaque, uint8_t *buffer, int size)
{
    return static_cast<QVTSDemuxer *>(opaque)->readInput(buffer, size);
}

// FFmpeg polls this during blocking work, and 1 makes it abort. The conditional covers the whole
// "or" expression, so either a stop or an overdue open gives 1.
int QVTSDemuxer::interruptThunk(void *opaque)
{
    const auto *self = static_cast<const QVTSDemuxer *>(opaque);
    return !self->isRun_.load() || self->openDeadlinePassed() ? 1 : 0;
}

// The caller holds ioMutex_. An input that is already open gives 0 straight away, even if its
// decoder could not be set up; doDecode checks for that case separately.
int QVTSDemuxer::openInputLocked()
{
    if (formatContext_)
        return 0;
    auto *ioBuffer = static_cast<uint8_t *>(av_mallocz(kIoBufferBytes));
    AVFormatContext *context = avformat_alloc_context();
    ioContext_.reset(ioBuffer ? avio_alloc_context(ioBuffer, static_cast<int>(kIoBufferBytes), 0, this,
                                                   &QVTSDemuxer::readThunk, nullptr, nullptr)
                              : nullptr);
    if (!ioContext_ || !context) {
        PV_LOG_ERROR("avio_alloc_context error!");
        // Once the I/O context exists it owns the buffer, so the buffer is freed by hand only when
        // that context could not be made.
        if (!ioContext_)
            av_free(ioBuffer);
        avformat_free_context(context);
        closeInputLocked();
        return -1;
    }
    context->pb = ioContext_.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = &QVTSDemuxer::interruptThunk;
    context->interrupt_callback.opaque = this;

    // Stored before opening_ turns true: with a start time left from an earlier open, the new one
    // could count as overdue immediately.
    openStartMs_.store(nowMs());
    opening_.store(true);
    PV_LOG_DEBUG("--1---");
    // On failure avformat_open_input frees the context itself (the custom I/O stays ours).
    int ret = avformat_open_input(&context, "", nullptr, nullptr);
    // After a failed open context is null, so formatContext_ stays empty and a later call tries
    // the open again.
    formatContext_.reset(context);
    if (ret < 0) {
        opening_.store(false);
        PV_LOG_ERROR("avformat_open_input error! ret={}", ret);
        closeInputLocked();
        return ret;
    }
    ret = av_find_best_stream(formatContext_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    opening_.store(false);
    const char *typeName = av_get_media_type_string(AVMEDIA_TYPE_VIDEO);
    if (ret < 0) {
        PV_LOG_ERROR("Could not find {} stream", typeName);
    } else {
        const int index = ret;
        AVStream *stream = formatContext_->streams[index];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            PV_LOG_ERROR("Failed to find {} codec", typeName);
            ret = AVERROR(EINVAL);
        } else if (codecContext_.reset(avcodec_alloc_context3(codec)), !codecContext_) {
            PV_LOG_ERROR("Failed to allocate the {} codec context", typeName);
            ret = AVERROR(ENOMEM);
        } else if ((ret = avcodec_parameters_to_context(codecContext_.get(), stream->codecpar)) < 0) {
            PV_LOG_ERROR("Failed to copy {} codec parameters to decoder context", typeName);
        } else if ((ret = avcodec_open2(codecContext_.get(), codec, nullptr)) < 0) {
            PV_LOG_ERROR("Failed to open {} codec", typeName);
        } else {
            // Set only once the decoder is open. After a failed avcodec_open2 codecContext_ still
            // exists, and the index left at -1 is what tells doDecode that it cannot be used.
            videoStreamIndex_ = index;
            videoStream_ = stream;
            return 0;
        }
    }
    PV_LOG_ERROR("open_codec_context error! ret={}", ret);
    return ret;
}

// The caller holds ioMutex_. The codec context is left alone here; stop releases it separately.
void QVTSDemuxer::closeInputLocked()
{
    formatContext_.reset(); // first: it reads through the custom I/O context, which stays ours
    ioContext_.reset();     // with the buffer avio holds now (it may have replaced the one given)
    videoStreamIndex_ = -1;
    videoStream_ = nullptr;
}

int QVTSDemuxer::doDecode()
{
    // Held for the whole loop, so the contexts cannot be closed while a packet is being read or
    // decoded.
    std::lock_guard lock(ioMutex_);
    int ret = openInputLocked();
    if (ret < 0)
        return ret;
    if (!codecContext_ || videoStreamIndex_ < 0)
        return AVERROR_STREAM_NOT_FOUND;
    AVPacketPtr packet = makePacket();
    AVFramePtr frame = makeFrame();
    if (!packet || !frame)
        return AVERROR(ENOMEM);
    ret = 0;
    while (isRun_.load()) {
        ret = av_read_frame(formatContext_.get(), packet.get());
        if (ret < 0) {
            PV_LOG_ERROR("[out] av_read_frame erorr! ret={}", ret);
            break;
        }
        if (packet->stream_index == videoStreamIndex_) {
            // Kept apart from ret so that a packet the decoder refuses is logged and skipped,
            // while a failed read ends the loop.
            int sent = avcodec_send_packet(codecContext_.get(), packet.get());
            if (sent < 0) {
                PV_LOG_ERROR("Error submitting a packet for decoding ({})",
                             errorDescription(sent).c_str());
            } else {
                // One packet may yield no picture or several, so the decoder is drained until it
                // reports an error; EAGAIN just means it wants another packet.
                while (true) {
                    const int received = avcodec_receive_frame(codecContext_.get(), frame.get());
                    if (received < 0) {
                        if (received != AVERROR_EOF && received != AVERROR(EAGAIN))
                            PV_LOG_ERROR("Error during decoding ({})",
                                         errorDescription(received).c_str());
                        break;
                    }
                    // Runs with ioMutex_ held, and the frame is unreferenced right afterwards: a
                    // receiver that keeps the picture needs its own reference or copy.
                    if (codecContext_->codec_type == AVMEDIA_TYPE_VIDEO)
                        onFrame_.call(0, frame.get());
                    av_frame_unref(frame.get());
                }
            }
        }
        av_packet_unref(packet.get());
    }
    PV_LOG_DEBUG("QVTSDemuxer::doDecode--end--");
    // A read that fails because of stop counts as a normal end and gives 0; a failure while still
    // running, end of stream included, returns its negative code.
    return ret < 0 && isRun_.load() ? ret : 0;
}

void QVTSDemuxer::stop()
{
    isRun_.store(false);
    PV_LOG_DEBUG("QVTSDemuxer::stop()--ristReceiver.stop()");
    // Cleared before the receiver stops, so no further block enters the queue that is emptied
    // below.
    receiver_.setDataCallback(nullptr);
    receiver_.stop();
    PV_LOG_DEBUG("QVTSDemuxer::stop()--conditionVariable.nofify_one()");
    {
        // Taking the lock and releasing it closes a gap: a reader that saw isRun_ as true just
        // before the change holds this mutex until it is really waiting. The notification after it
        // therefore reaches that reader, which would otherwise sleep out its time slice.
        std::lock_guard lock(listMutex_);
    }
    dataReady_.notify_all();
    PV_LOG_DEBUG("QVTSDemuxer::stop()--decodeThread->join()");
    if (decodeThread_)
        decodeThread_->join();
    decodeThread_.reset();
    PV_LOG_DEBUG("QVTSDemuxer::stop()--avio_context_free()");
    // Taken only after the join, because doDecode needs this mutex: a thread waiting to enter it
    // could never finish if it were joined with the lock held.
    std::lock_guard ioLock(ioMutex_);
    closeInputLocked();
    PV_LOG_DEBUG("QVTSDemuxer::stop()--avcodec_close()");
    codecContext_.reset();
    {
        std::lock_guard lock(listMutex_);
        // Leftover bytes must not survive into a later start, where they would come ahead of the
        // new stream.
        blocks_.clear();
    }
    PV_LOG_DEBUG("QVTSDemuxer::stop()--end--");
}

} // namespace pravelo::media
