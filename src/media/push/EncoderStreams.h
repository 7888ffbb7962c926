#pragma once
// The FFmpeg side of one encoder run: its destination (MuxerOutput), the H.264 and AAC encoders,
// the scaler and resampler and the frames they fill. It sets them up from the parameters, turns a
// picture or a chunk of sound into packets with the streams' time stamps, and writes them; the
// encoder decides what is encoded when.
//
// Each packet made is shown to Hooks::made before it is written. A write that fails for good
// (QVWriteFailurePolicy) calls Hooks::writesEnded; once Hooks::failed says so, the end of the
// stream sends nothing more.
//
// Threads: the set-up caller's until the encoder's worker starts, then the worker's; release
// after the worker ended. output() is also used by the owner to cut blocking calls short.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVAVFrame.h"
#include "media/push/EncoderCodecs.h"
#include "media/push/MuxerOutput.h"
#include "media/push/QVEncoderParamContext.h"
#include "media/push/QVPcmChunk.h"
#include "media/push/QVWriteFailurePolicy.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

class EncoderStreams {
public:
    static constexpr int kOutputPush = 0;
    static constexpr int kOutputRecording = 1;
    static constexpr int kOutputPackets = 2; // no destination: the packets go to Hooks::made only

    struct Hooks {
        std::function<void(const std::string &text, int code)> report;
        // A packet made; picture is what the video encoder was given (null for sound).
        std::function<void(const AVPacket *packet, const AVFrame *picture)> made;
        std::function<void()> writesEnded;
        std::function<bool()> failed;
    };

    explicit EncoderStreams(Hooks hooks);

    // The set-up, in this order; each false at its first failing step (reported when there is
    // something to say).
    bool openOutput(const std::string &url, int outputType);
    bool openVideoEncoder(const QVEncoderParamContext &params);
    // The scaler from the camera's size, the picture frame and the video stream.
    bool openPictureConversion(const QVEncoderParamContext &params);
    bool openSoundEncoder(const QVEncoderParamContext &params);
    // The resampler, the sound frame and the sound stream.
    bool openSoundConversion();
    // Opens the destination and writes its header under a watchdog of timeoutUs (the output
    // types with a destination only).
    MuxerOutput::OpenResult openDestination(int64_t timeoutUs);
    void release();

    // The picture as the video encoder takes it (the output's size, YUV420P, pts and type set): a
    // reference over picture, held in shell, when it already is one, or else the picture scaled
    // into the working frame. Null when neither could be made.
    const AVFrame *fitPicture(const std::shared_ptr<QVAVFrame> &picture, int64_t pts, AVPictureType type,
                              AVFramePtr &shell);
    void encodePicture(const AVFrame *input);
    // Fills the sound frame from chunk (16-bit interleaved stereo), padded with silence to a
    // whole frame; false when nothing came of it.
    bool fillSound(const QVPcmChunk &chunk);
    bool fillSilence();
    // Encodes the sound frame at pts.
    void encodeSound(int64_t pts);
    // Sends what the encoders hold back out, at the end of the stream.
    void flush();
    // Writes the trailer (the output types with a destination only).
    void finish();

    // Whether a packet is the key picture made for a picture marked as one (not a regular one).
    static bool isRequestedKey(const AVPacket *packet);

    int outputType() const { return outputType_; }
    MuxerOutput &output() { return output_; }
    const MuxerOutput &output() const { return output_; }
    AVCodecContext *videoCodec() const { return videoCodec_.get(); }
    AVCodecContext *audioCodec() const { return audioCodec_.get(); }

private:
    bool addStream(AVCodecContext *codec);
    bool reportSetupFailure(const SetupFailure &failure);
    void reportError(int line, const char *errorApi, int code);
    // A reference-counted frame over picture's planes that holds picture until freed; null when
    // memory runs out.
    static AVFramePtr referenceOver(const std::shared_ptr<QVAVFrame> &picture);
    static void *requestedKeyMark();
    // The time base of one stream's packets: the output stream's, or the encoder's without an
    // output of its own.
    AVRational packetTimeBase(int streamIndex) const;
    // Writes what the codec has made; a picture's packets come from `input`, the picture just sent
    // (its key mark), none at the flush and for sound.
    void writeReceivedPackets(AVCodecContext *codec, AVPacket *packet, int streamIndex,
                              const AVFrame *input = nullptr);
    int writePacket(AVPacket *packet);

    Hooks hooks_;
    int outputType_ = kOutputPush;
    MuxerOutput output_;
    CodecContextPtr videoCodec_;
    CodecContextPtr audioCodec_;
    int32_t videoStreamIndex_ = -1;
    int32_t audioStreamIndex_ = -1;
    SwsContextPtr scaler_;
    int scalerSrcWidth_ = 0; // the scaler's source picture
    int scalerSrcHeight_ = 0;
    int scalerSrcFormat_ = -1;
    SwrContextPtr resampler_;       // 16-bit interleaved to the AAC encoder's planar float
    FrameWithBufferPtr videoFrame_; // YUV420P at the output size, own picture buffer
    AVFramePtr audioFrame_;         // planar float, one AAC frame
    AVPacketPtr videoPacket_;
    AVPacketPtr audioPacket_;
    QVWriteFailurePolicy writePolicy_;
};

} // namespace pravelo::media
