#pragma once
// The decoder of one stream of a capture input: opens the stream's codec, takes its packets and
// hands every decoded frame to its delegate.
//
// Threads: opened on the capture's read thread, then fed on its decode thread only; the object
// does not lock. The delegate is set before the decoder is used and outlives it.

#include "media/ffmpeg/AVPtr.h"

#include <memory>

extern "C" {
#include <libavutil/rational.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

namespace pravelo::media {

class QVFFDecoder;

class QVFFDecoderDelegate {
public:
    virtual ~QVFFDecoderDelegate() = default;
    // A decoded frame, borrowed: valid only during the call.
    virtual void reveivedAFrame(QVFFDecoder *decoder, const AVFrame *frame) = 0;
    // The decoder was drained by an empty packet and has been reset.
    virtual void decoderEof(QVFFDecoder *decoder) { (void)decoder; }
};

class QVFFDecoder {
public:
    // formatCtx is borrowed and must outlive every use of the stream.
    explicit QVFFDecoder(AVFormatContext *formatCtx);
    ~QVFFDecoder();

    QVFFDecoder(const QVFFDecoder &) = delete;
    QVFFDecoder &operator=(const QVFFDecoder &) = delete;

    void setDelegate(QVFFDecoderDelegate *delegate) { delegate_ = delegate; }

    // Remembers `index`, opens the decoder of that stream of the format context and lets the
    // stream's packets through (discard level default). False, without a codec context, for a
    // missing format context, an index out of range, or a codec that cannot be set up.
    bool openStreamIndex(int index);

    // Decodes one packet; an empty packet (no data, size 0) drains the decoder. The packet stays
    // the caller's. Returns the last result of decodeFrame.
    int sendPacket(const AVPacket *packet);

    // Hands every frame the context has ready to the delegate, feeding `packet` (null: none)
    // when the decoder asks for input. Returns AVERROR(EAGAIN) when the decoder wants more
    // input, AVERROR_EOF after a drain (the context is then flushed and the delegate told), or
    // the decoder's error: a failing packet is dropped and decoding goes on with the next one.
    int decodeFrame(AVCodecContext *context, const AVPacket *packet, AVFrame *frame);

    int streamIdx() const { return streamIdx_; }
    int format() const { return format_; }           // pixel format (video) or sample format (audio)
    int picWidth() const { return picWidth_; }
    int picHeight() const { return picHeight_; }
    int sampleRate() const { return sampleRate_; }
    int channelLayout() const { return channelLayout_; } // the audio channel count
    AVStream *stream() const { return stream_; }
    AVRational frameRate() const { return frameRate_; }
    AVCodecContext *codecCtx() const { return codecCtx_.get(); }
    AVFormatContext *formatCtx() const { return formatCtx_; }

private:
    int streamIdx_ = -1;
    int format_ = -1;
    int picWidth_ = 0;
    int picHeight_ = 0;
    int sampleRate_ = 0;
    int channelLayout_ = 0;
    AVStream *stream_ = nullptr; // borrowed from formatCtx_
    QVFFDecoderDelegate *delegate_ = nullptr;
    AVRational frameRate_{0, 1};
    AVFramePtr frame_;         // the working frame
    CodecContextPtr codecCtx_;
    AVFormatContext *formatCtx_ = nullptr; // borrowed
};

} // namespace pravelo::media
