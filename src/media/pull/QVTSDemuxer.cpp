#include "media/pull/QVTSDemuxer.h"

#include "media/ffmpeg/AVPtr.h"
#include "media/ffmpeg/MediaReports.h"

#include <algorithm>
#include <chrono>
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
        std::printf("QVTSDemuxer::start()--isRun=true--\n");
        return 0;
    }
    std::printf("QVTSDemuxer::start()--begin--\n");
    isRun_.store(true);
    // Installed before the receiver starts, so that the stream's first blocks are kept.
    receiver_.setDataCallback([this](int, const uint8_t *data, int length) { queueBlock(data, length); });
    receiver_.init(listenUrl_);
    int ret = 0;
    {
        std::lock_guard lock(ioMutex_);
        ret = openInputLocked();
    }
    std::printf("QVTSDemuxer::start()--end--\n");
    return ret;
}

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

std::size_t QVTSDemuxer::queuedBlocks() const
{
    std::lock_guard lock(listMutex_);
    return blocks_.size();
}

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
        if (!isRun_.load())
            return -1;
        if (!blocks_.empty())
            break;
        // A read waiting for the stream's first bytes must still end when the open is overdue.
        if (openDeadlinePassed())
            return AVERROR_EXIT;
        dataReady_.wait_for(lock, kReadWaitSlice);
    }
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

int QVTSDemuxer::interruptThunk(void *opaque)
{
    const auto *self = static_cast<const QVTSDemuxer *>(opaque);
    return !self->isRun_.load() || self->openDeadlinePassed() ? 1 : 0;
}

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
        std::printf("avio_alloc_context error!\n");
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

    openStartMs_.store(nowMs());
    opening_.store(true);
    std::printf("--1---\n");
    // On failure avformat_open_input frees the context itself (the custom I/O stays ours).
    int ret = avformat_open_input(&context, "", nullptr, nullptr);
    formatContext_.reset(context);
    if (ret < 0) {
        opening_.store(false);
        std::printf("avformat_open_input error! ret=%d\n", ret);
        closeInputLocked();
        return ret;
    }
    ret = av_find_best_stream(formatContext_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    opening_.store(false);
    const char *typeName = av_get_media_type_string(AVMEDIA_TYPE_VIDEO);
    if (ret < 0) {
        std::fprintf(stderr, "Could not find %s stream \n", typeName);
    } else {
        const int index = ret;
        AVStream *stream = formatContext_->streams[index];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            std::fprintf(stderr, "Failed to find %s codec\n", typeName);
            ret = AVERROR(EINVAL);
        } else if (codecContext_.reset(avcodec_alloc_context3(codec)), !codecContext_) {
            std::fprintf(stderr, "Failed to allocate the %s codec context\n", typeName);
            ret = AVERROR(ENOMEM);
        } else if ((ret = avcodec_parameters_to_context(codecContext_.get(), stream->codecpar)) < 0) {
            std::fprintf(stderr, "Failed to copy %s codec parameters to decoder context\n", typeName);
        } else if ((ret = avcodec_open2(codecContext_.get(), codec, nullptr)) < 0) {
            std::fprintf(stderr, "Failed to open %s codec\n", typeName);
        } else {
            videoStreamIndex_ = index;
            videoStream_ = stream;
            return 0;
        }
    }
    std::printf("open_codec_context error! ret=%d\n", ret);
    return ret;
}

void QVTSDemuxer::closeInputLocked()
{
    formatContext_.reset(); // first: it reads through the custom I/O context, which stays ours
    ioContext_.reset();     // with the buffer avio holds now (it may have replaced the one given)
    videoStreamIndex_ = -1;
    videoStream_ = nullptr;
}

int QVTSDemuxer::doDecode()
{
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
            std::printf("[out] av_read_frame erorr! ret=%d\n", ret);
            break;
        }
        if (packet->stream_index == videoStreamIndex_) {
            int sent = avcodec_send_packet(codecContext_.get(), packet.get());
            if (sent < 0) {
                std::fprintf(stderr, "Error submitting a packet for decoding (%s)\n",
                             errorDescription(sent).c_str());
            } else {
                while (true) {
                    const int received = avcodec_receive_frame(codecContext_.get(), frame.get());
                    if (received < 0) {
                        if (received != AVERROR_EOF && received != AVERROR(EAGAIN))
                            std::fprintf(stderr, "Error during decoding (%s)\n",
                                         errorDescription(received).c_str());
                        break;
                    }
                    if (codecContext_->codec_type == AVMEDIA_TYPE_VIDEO)
                        onFrame_.call(0, frame.get());
                    av_frame_unref(frame.get());
                }
            }
        }
        av_packet_unref(packet.get());
    }
    std::printf("QVTSDemuxer::doDecode--end--\n");
    return ret < 0 && isRun_.load() ? ret : 0;
}

void QVTSDemuxer::stop()
{
    isRun_.store(false);
    std::printf("QVTSDemuxer::stop()--ristReceiver.stop()\n");
    receiver_.setDataCallback(nullptr);
    receiver_.stop();
    std::printf("QVTSDemuxer::stop()--conditionVariable.nofify_one()\n");
    {
        std::lock_guard lock(listMutex_);
    }
    dataReady_.notify_all();
    std::printf("QVTSDemuxer::stop()--decodeThread->join()\n");
    if (decodeThread_)
        decodeThread_->join();
    decodeThread_.reset();
    std::printf("QVTSDemuxer::stop()--avio_context_free()\n");
    std::lock_guard ioLock(ioMutex_);
    closeInputLocked();
    std::printf("QVTSDemuxer::stop()--avcodec_close()\n");
    codecContext_.reset();
    {
        std::lock_guard lock(listMutex_);
        blocks_.clear();
    }
    std::printf("QVTSDemuxer::stop()--end--\n");
}

} // namespace pravelo::media
