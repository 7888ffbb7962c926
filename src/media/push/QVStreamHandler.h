#pragma once
// One output job of the global manager: a live broadcast to one or more destinations, or a local
// MP4 recording. The handler owns one encoder. A recording's encoder writes the file. A live job's
// encoder only makes packets, and every destination, the first included, gets its own muxer
// (QVPushOutput) fed with copies of them, so the programme is encoded once however many platforms
// are served, and each destination fails on its own: one that cannot be opened, or whose writes
// fail for good, is marked failed (not pushing, the failure recorded in its QVLivingInfos) while
// the others stay live. A live start succeeds when at least one destination opened. While the job
// runs, a failed destination is opened again in the background (PushReconnector), with longer
// waits after each failed attempt; once it is open its writes resume at the next key picture, and
// its flag turns back to pushing with the first packet it takes.
//
// Threads: start, stop, the setters and the enqueue calls come from the global manager's threads;
// writeStream and the encoder's callables run on the encoder's worker. The destinations are taken
// from liveInfos() when start runs; changes to the list afterwards do not reach the running job.

#include "media/frames/GuardedCallback.h"
#include "media/push/QVEncoder.h"
#include "media/push/QVLivingInfos.h"
#include "media/push/PushReconnector.h"
#include "media/push/QVPushOutput.h"
#include "media/push/QVWriteFailurePolicy.h"

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pravelo::media {

class QVStreamHandler {
public:
    static constexpr uint32_t kTypeLive = 0;
    static constexpr uint32_t kTypeRecording = 1;

    using BitrateListener = std::function<void(int fps, double bitrate)>;

    explicit QVStreamHandler(uint32_t type);
    ~QVStreamHandler(); // stops the job and destroys the encoder

    QVStreamHandler(const QVStreamHandler &) = delete;
    QVStreamHandler &operator=(const QVStreamHandler &) = delete;

    // Parameters from the user's quality and frame-rate settings; url is the recording folder
    // (empty for a live job).
    void setVideoQuality(int64_t quality, int64_t fps, const std::string &url);
    QVEncoderParamContext fps(int64_t fps, int64_t quality, bool enableScreen, bool enableSound) const;

    // Starts the job once. False for a live job without destinations or none of whose destinations
    // opened, or when the encoder's set-up or start fails.
    bool start();
    // Always true.
    bool stop();

    // While running, hand a new reference of frame to the encoder; the caller keeps frame.
    void enQueueVideoFrame(const AVFrame *frame);
    void enQueueAudioFrame(const AVFrame *frame);
    void openScreen(bool open);
    void openSound(bool open);

    // Copies one encoder packet to every live destination that has not failed (the encoder's worker).
    void writeStream(const AVPacket *packet);

    // The recording folder (path).
    std::string getLastPath() const;
    // The file of the running or last recording; empty for a live job.
    const std::string &recordingFile() const { return lastFile_; }
    bool isRunning() const { return running_.load(); }
    uint32_t streamType() const { return streamType_; }
    std::vector<std::shared_ptr<QVLivingInfos>> &liveInfos() { return liveInfos_; }
    void setLiveInfos(std::vector<std::shared_ptr<QVLivingInfos>> infos) { liveInfos_ = std::move(infos); }
    void setLivingBitrateListen(BitrateListener listener);
    const std::string &path() const { return path_; }
    void setPath(const std::string &path) { path_ = path; }
    const QVEncoderParamContext &context() const { return context_; }
    QVEncoder &encoder() { return *encoder_; }

    // How long stop lets the destinations finish before a stalled write is cut off.
    void setStopGrace(int64_t us);
    // The waits between attempts to open a failed destination again; before start.
    void setReconnectDelays(PushReconnector::Delays delays) { reconnectDelays_ = delays; }

    // folder/TOVAN-REC-yyyyMMdd-HHmmss.mp4 in local time, with "-1", "-2", ... before ".mp4" when
    // the name is taken. The name is reserved by creating the empty file, so two jobs starting in
    // the same second never share a file. Empty when no name can be reserved.
    static std::string recordingFilePath(const std::string &folder, std::time_t when);

private:
    struct Destination {
        std::shared_ptr<QVLivingInfos> info;
        std::unique_ptr<QVPushOutput> output;
        QVWriteFailurePolicy writePolicy; // the encoder's worker
        bool failed = false;              // the starter's, then the worker's: no more writes
        bool awaitingKey = false;         // the worker's: opened again, written from a key picture on
    };

    bool startLive();
    void failDestination(size_t index, int code, const std::string &text);
    // The worker's: takes a failed destination's muxer back once it is open again.
    bool resume(size_t index);
    void closeOutputs();

    std::unique_ptr<QVEncoder> encoder_;
    QVEncoderParamContext context_;
    std::atomic<bool> running_{false};
    const uint32_t streamType_;
    std::vector<std::shared_ptr<QVLivingInfos>> liveInfos_; // the caller's list
    // The list is fixed while the encoder runs; its entries are the worker's. Each output pointer
    // changes only on the starter (before the worker) or the worker, under outputsMutex_, which
    // stop takes to reach them from its own thread.
    std::vector<Destination> destinations_;
    std::mutex outputsMutex_;
    std::unique_ptr<PushReconnector> reconnector_; // set while a live job runs
    PushReconnector::Delays reconnectDelays_;
    GuardedCallback<void(int, double)> livingBitrateListen_;
    std::string path_;
    std::string lastFile_; // the recording's file
    int64_t stopGraceUs_ = QVEncoder::kDefaultStopGraceUs;
};

} // namespace pravelo::media
