#pragma once
// One output job of the global manager: a live broadcast to one or more destinations, or a local
// MP4 recording. Its encoder is a share of the studio's encoder pool when it is given one: a live
// push and a recording with the same parameters then encode the programme once, and each job only
// writes the packets. Without a pool the job has an encoder of its own.
//
// A recording writes its file through a RecordingSink on the encoder's worker: the file begins at
// a key picture (asked for when the job joins a running encoder) and starts at time zero. A live
// job hands its packets to a writer thread of its own (PacketWriter), so a push that stalls holds
// up neither the encoder nor the recording that shares it; every destination, the first included,
// gets its own muxer (QVPushOutput) fed with copies of them, and each destination fails on its
// own: one that cannot be opened, or whose writes fail for good, is marked failed (not pushing,
// the failure recorded in its QVLivingInfos) while the others stay live. A live start succeeds
// when at least one destination opened. While the job runs, a failed destination is opened again
// in the background (PushReconnector), with longer waits after each failed attempt; once it is
// open its writes resume at the next key picture, and its flag turns back to pushing with the
// first packet it takes.
//
// A running live job's destinations can change: retire drops one for the rest of the job (the
// platform ended the live video it pushed to, so it is never opened again), and addDestination
// opens one (a new one, or a failed or retired one at a new address) and hands it to the writer,
// which writes to it from the next key picture on.
//
// Threads: start, stop, the setters and the enqueue calls come from the global manager's threads;
// writeStream runs on the live job's writer thread and the recording's writes on the encoder's
// worker. The destinations are taken from liveInfos() when start runs; changes to the list
// afterwards do not reach the running job (addDestination and retire do). A handler starts once.
// addDestination and retire come from any thread but the writer's.

#include "media/frames/GuardedCallback.h"
#include "media/push/EncoderShare.h"
#include "media/push/PacketWriter.h"
#include "media/push/QVEncoder.h"
#include "media/push/QVLivingInfos.h"
#include "media/push/PushReconnector.h"
#include "media/push/QVPushOutput.h"
#include "media/push/QVWriteFailurePolicy.h"
#include "media/push/RecordingSink.h"

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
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

    // pool: the studio's shared encoders; none gives the job an encoder of its own.
    explicit QVStreamHandler(uint32_t type, std::shared_ptr<EncoderPool> pool = nullptr);
    ~QVStreamHandler(); // stops the job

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
    // Any thread, while start may run on another: the start under way gives up (an address still
    // connecting at once) and returns false, and a later start does too. The job is stopped as usual.
    void abandonStart();
    // A recording's end at a file cut, to `next`, the recording started for the new file. When
    // the two share an encoder this file goes on until next has begun (with the first picture
    // given after next's start), then takes nothing more and finishes itself: every picture and
    // every piece of sound is in exactly one of the two, and the caller waits for nothing. It
    // returns true then, and the caller stops this job later, after which next may go. With an
    // encoder of their own each, this is stop() and returns false.
    bool handOverTo(const QVStreamHandler &next);

    // While running, hand a new reference of frame to the encoder; the caller keeps frame.
    void enQueueVideoFrame(const AVFrame *frame);
    void enQueueAudioFrame(const AVFrame *frame);
    void openScreen(bool open);
    void openSound(bool open);

    // Copies one encoder packet to every live destination that has not failed (the writer thread).
    void writeStream(const AVPacket *packet);

    // While a live job runs: opens info->url on the caller's thread (it may block up to the open
    // watchdog, or until stop) and hands it to the writer. A destination of this job already
    // (failed, retired or pushing) pushes to the new address from then on. False when the job does
    // not run or the address did not open; the failure is recorded in info, and nothing retries it.
    bool addDestination(const std::shared_ptr<QVLivingInfos> &info);
    // The destination of info is not written to or opened again in this job.
    void retire(const std::shared_ptr<QVLivingInfos> &info);
    // Told every packet the job takes from its encoder (tests count them); before start.
    void setPacketObserver(std::function<void(const AVPacket *)> observer) { packetObserver_ = std::move(observer); }
    // A recording's: told once, on the encoder's worker, when its file's writes fail for good (a
    // full disk, a folder that went away); the file keeps what it has. Before start.
    void setRecordingFailureListener(std::function<void()> listener) { recording_.setFailureListener(std::move(listener)); }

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
    // The job's encoder: its share's once started (shared with other jobs), its own before.
    QVEncoder &encoder() { return share_->encoder(); }
    const EncoderShare *share() const { return share_.get(); }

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
    bool startRecording();
    // Joins the pool's running encoder for the parameters, or starts this job's own.
    bool joinEncoder();
    void takePacket(const AVPacket *packet);
    void leaveEncoder();
    void failDestination(size_t index, int code, const std::string &text);
    // The worker's: takes a failed destination's muxer back once it is open again.
    bool resume(size_t index);
    void closeOutputs();
    // The writer's: applies the destination changes asked for since the last packet.
    void applyChanges();
    // The index of info's destination, or the count; outputsMutex_ held.
    size_t indexOf(const QVLivingInfos *info) const;

    const std::shared_ptr<EncoderPool> pool_;
    std::shared_ptr<EncoderShare> share_; // this job's own until start joins one; fixed from then on
    std::optional<int> shareUser_;         // the starter's and stopper's
    bool joinedRunning_ = false;           // the starter's: the encoder ran before this job
    std::atomic<bool> takingPackets_{false};
    std::function<void(const AVPacket *)> packetObserver_;
    std::unique_ptr<PacketWriter> writer_; // a live job's, while it runs
    RecordingSink recording_;              // a recording's
    QVEncoderParamContext context_;
    std::atomic<bool> running_{false};
    std::atomic<bool> startAbandoned_{false};
    const uint32_t streamType_;
    std::vector<std::shared_ptr<QVLivingInfos>> liveInfos_; // the caller's list
    // The list is made under outputsMutex_ and fixed while the job runs; its entries are the writer
    // thread's. Each output pointer changes only on the starter (before the worker) or the worker,
    // under outputsMutex_, which stop and abandonStart take to reach them from their own thread.
    std::vector<Destination> destinations_;
    std::mutex outputsMutex_;
    // A change of the destinations for the writer to apply: an opened output for info, or none to
    // retire it.
    struct Change {
        std::shared_ptr<QVLivingInfos> info;
        std::unique_ptr<QVPushOutput> output;
        std::string url;
    };
    std::vector<Change> changes_;          // guarded by outputsMutex_
    std::atomic<bool> changesWaiting_{false};
    bool outputsClosed_ = true;            // guarded by outputsMutex_: no change is taken any more
    std::shared_ptr<PushReconnector> reconnector_; // set while a live job runs; addDestination holds a copy
    PushReconnector::Delays reconnectDelays_;
    GuardedCallback<void(int, double)> livingBitrateListen_;
    std::string path_;
    std::string lastFile_; // the recording's file
    int64_t stopGraceUs_ = QVEncoder::kDefaultStopGraceUs;
};

} // namespace pravelo::media
