#pragma once
// The output hub: the one place where the current camera's pictures become the studio's single
// output. Pictures are queued (VideoPacer), shown once when due on "media-video-thread", offered to
// face tracking (FaceAnalysisWorker on "face-analysis"), cropped to the zoom window, scaled back,
// and handed to the output pane (MediaOutputServiceDelegate) and the overlay compositor
// (MaterialService). Each composed picture goes to the jobs (QVGlobalManger::encoderVideoframe)
// and, while it is on, to the virtual camera as BGRA 1280 x 720. When the pictures stop, the last
// one is held briefly, then the no-camera picture goes out (NoCameraPicture). The media thread runs
// from a camera's first time-base report (posted to "crop.video.queue") until the last camera goes.
//
// The sound: muted into the hub's own copy of a frame; one camera (or the current USB camera)
// straight on, two or more through the mixer (fed on "crop.video.queue"); then gain, level
// (outputAudioDecibel), the jobs once its picture has gone out (JobSoundGate) and playback
// (AudioPlayback, bounded; nothing waits for it), into the default device or
// "TOVAN_VirtualAudio_UID" while the virtual camera is on; playback moves the pictures' clock.
//
// Threads: frames arrive on each camera's delivery thread; device notices run on the posting
// thread (connect them directly); the switches (zoom, crop, tracking) are written on the main
// thread and read on the media thread as atomics, the crop rectangle as one locked snapshot.

#include "devices/QVConnectedService.h"
#include "devices/QVDeviceEntity.h"
#include "devices/EntityQueue.h"
#include "media/frames/QVFFFrameItem.h"
#include "media/frames/QVFFThread.h"
#include "media/picture/QVFFVideoScale.h"
#include "output/hub/AudioPlayback.h"
#include "output/hub/JobSoundGate.h"
#include "output/hub/MRAudioRenderer.h"
#include "output/hub/FaceAnalysisWorker.h"
#include "output/hub/NoCameraPicture.h"
#include "output/hub/VideoPacer.h"
#include "output/material/MaterialServiceDelegate.h"
#include "output/mixer/QVStreamAudioMixer.h"

#include <QObject>
#include <QRectF>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pravelo::output {

class MaterialService;
class MediaOutputService;
class VirtualCameraManager;

// The output pane: one output picture per call, on the media thread.
class MediaOutputServiceDelegate {
public:
    virtual ~MediaOutputServiceDelegate() = default;
    virtual void outputVideoFrame(MediaOutputService &service, const std::shared_ptr<media::QVFFFrameItem> &item) = 0;
    virtual void outputAudioDecibel(MediaOutputService &, double /*decibel*/) {}
};

class MediaOutputService : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kMediaThreadName = "media-video-thread";
    static constexpr const char *kQueueName = "crop.video.queue";
    static constexpr int kVirtualCameraWidth = 1280;
    static constexpr int kVirtualCameraHeight = 720;
    static constexpr const char *kVirtualMicrophoneUid = "TOVAN_VirtualAudio_UID";
    static constexpr int32_t kPlaybackFormat = MRAudioRenderer::kS16;
    static constexpr int32_t kPlaybackRate = 44100;
    static constexpr double kDefaultGain = 1.0; // dB: the audio row's knob at a tenth

    // Makes a playback renderer for a device UID (empty: the default device).
    using RendererFactory = std::function<std::unique_ptr<MRAudioRenderer>(const QString &deviceUid)>;

    // What the hub works with (the studio's services in the running studio: shell/Studio.cpp).
    struct Collaborators {
        // The connected cameras and the current one (any thread).
        std::function<std::shared_ptr<const devices::QVConnectedSnapshot>()> cameras;
        // The jobs' intake of a composed picture (any thread).
        std::function<void(const media::QVFFFrameItem &)> encoderVideo;
        // The jobs' intake of an output sound frame (any thread).
        std::function<void(const media::QVFFFrameItem &)> encoderAudio;
        // Playback on the computer; none: nothing is played (the pictures pace on the fallback clock).
        RendererFactory makeRenderer;
        // The overlay compositor; with none, a processed picture counts as composed.
        MaterialService *materials = nullptr;
        // Where composed pictures go while the virtual camera is on; none: nowhere.
        VirtualCameraManager *virtualCamera = nullptr;
        // Seconds of a monotonic clock.
        VideoPacer::MonotonicClock monotonic;
    };


    explicit MediaOutputService(Collaborators collaborators, QObject *parent = nullptr);
    ~MediaOutputService() override;

    // Follows the service's notices (direct connections: they run on the posting thread).
    void observe(devices::QVConnectedService *service);

    // Ends the hub's work for good, as its destructor does: the cameras and the compositor reach
    // it no more (calls under way are waited for), no stream starts, and the media thread, face
    // tracking's thread (no face report follows) and the playback stop. For the studio's hub, at
    // quit (main thread).
    void shutDown();

    // --- device notices (any thread)
    void deviceChanged();
    void deviceOnline();
    void deviceOffline(devices::QVDeviceEntity *device);
    void deviceAdd();
    void deviceRemove(devices::QVDeviceEntity *device);
    void resolutionChanged();

    // The tracked face: x, y, width, height in pixels of the source picture, then the source
    // picture's width and height. Called on the hub's own thread (its event loop) while tracking
    // and zoom are both on; never after shutDown.
    using FaceCallback = std::function<void(double, double, double, double, double, double)>;
    // True when tracking has found no face for two seconds, false when it finds one again or
    // stops. Called on the hub's own thread; never after shutDown.
    using FaceMissingCallback = std::function<void(bool)>;

    // --- switches (main thread)
    void setFaceDetectionBlk(FaceCallback callback);
    void setFaceMissingBlk(FaceMissingCallback callback);
    void setDelegate(std::weak_ptr<MediaOutputServiceDelegate> delegate);
    void setZoom(bool on) { zoom_.store(on); }
    bool zoom() const { return zoom_.load(); }
    void setIsTracking(bool on) { tracking_.store(on); }
    bool isTracking() const { return tracking_.load(); }
    void setCropRect(const QRectF &rect);
    // Also moves playback to the virtual microphone (on) or the default device (off), and empties
    // the sound and picture queues; isVirtualCameraChanged follows a change.
    void setIsVirtualCamera(bool on);
    bool isVirtualCamera() const { return virtualCameraOn_.load(); }
    QRectF cropRect() const;

    // --- sound switches (main thread; read on the feeding threads)
    void setMute(bool on) { mute_.store(on); }
    bool mute() const { return mute_.load(); }
    // Output gain in dB.
    void setGain(double decibels) { gain_.store(decibels); }
    double gain() const { return gain_.load(); }
    // Playback on the computer: 0.0 off, 1.0 on.
    void setVolume(float volume);
    float volume() const { return volume_.load(); }
    // The level of the last output sound frame (0 for silence, about 90.3 at full scale).
    double decibel() const { return decibel_.load(); }

    // The playback fetch (the renderer's thread): bytes copied into the buffers.
    uint32_t fillBuffers(uint8_t *buffers[2], uint32_t byteSize);
    int queuedAudioFrames() const { return playback_.count(); }
    // The time of the next sample to be played; none before the first fetch after a clear.
    std::optional<double> audioClock() const { return playback_.clock(); }
    int64_t droppedAudioFrames() const { return playback_.dropped(); }
    // The renderer's name and device id, empty without one (for the tests and the log).
    QString rendererName() const;
    QString rendererDeviceId() const;
    // The studio's playback: 16-bit stereo 44.1 kHz through the pulling renderer ("AudioUnit").
    static std::unique_ptr<MRAudioRenderer> makeSystemRenderer(const QString &deviceUid);

    // What the cameras are given as their frame delegate (deviceOnline does that).
    std::shared_ptr<devices::QVDeviceEntityDelegate> cameraDelegate() const;

    // Whether the media thread runs (any thread).
    bool isStreaming() const;
    int queuedFrames() const { return pacer_.count(); }

    // The part of `rect` inside a width x height picture with even origin and size; empty when
    // nothing of it is inside.
    static QRectF clippedCrop(const QRectF &rect, int width, int height);
    // The item's picture cut to `crop` (clipped as above) and scaled back to its own size, with the
    // item's pts and duration; the item itself when the crop is empty or the picture cannot be cut.
    static std::shared_ptr<media::QVFFFrameItem> zoomed(const std::shared_ptr<media::QVFFFrameItem> &item,
                                                        const QRectF &crop);

signals:
    // The virtual-camera switch changed (main thread, where it is set).
    void isVirtualCameraChanged(bool on);

private:
    class Intake;

    void receivedVideoFrame(devices::QVDeviceEntity *device, const std::shared_ptr<media::QVFFFrameItem> &item);
    void receivedAudioFrame(devices::QVDeviceEntity *device, const std::shared_ptr<media::QVFFFrameItem> &item);
    void audioTimeBase(devices::QVDeviceEntity *device, double secondsPerTick);
    void mixedAudioFrame(const AVFrame *frame);
    // Gain, level, the jobs (through jobSound_), then playback.
    void audioFrameGain(AVFrame *frame, double secondsPerTick);
    void sendSoundToJobs(const AVFrame *frame);
    // A new renderer for the current device choice, playing; the old one stopped.
    void setupAudioRender();
    void dropAudioRender();
    void startStream(double videoSecondsPerTick, double frameSeconds);
    void stopStream();
    void clearQueue();
    void videoThreadFunc();
    void logAvOffset(double shownPtsSeconds);
    // One due picture: crop, hand to the compositor and the pane.
    void outputProcess(const std::shared_ptr<media::QVFFFrameItem> &item);
    // Offers the shown picture to the face analysis (media thread).
    void reportFace(const AVFrame *frame);
    void stopFaceSearch();
    // An analysis' report, to the face callbacks (the hub's own thread).
    void faceReport(const FaceAnalysisWorker::Report &report);
    // One composed picture: to the virtual camera when it is on, and always to the jobs.
    void composedFrame(const AVFrame *frame);
    // Converts to BGRA 1280 x 720 (a converter remade for a picture of another size or format).
    void sendToVirtualCamera(const AVFrame *frame);
    bool anyCameraConnected() const;
    void removeMixerKey(devices::QVDeviceEntity *device);

    Collaborators collaborators_;
    const VideoPacer::MonotonicClock monotonic_;
    VideoPacer pacer_;
    JobSoundGate jobSound_; // the jobs' sound, held for its picture while the media thread runs
    // Held while a frame is taken from or passes jobSound_ and goes to the jobs, so that the jobs
    // get the sound in the order it came, whichever thread lets it go.
    std::mutex jobSoundMutex_;
    std::shared_ptr<Intake> intake_; // the cameras' and the compositor's delegate
    devices::EntityQueue queue_{kQueueName};

    std::mutex delegateMutex_;
    std::weak_ptr<MediaOutputServiceDelegate> delegate_; // guarded by delegateMutex_

    std::mutex faceMutex_;
    FaceCallback faceDetectionBlk_;        // guarded by faceMutex_
    FaceMissingCallback faceMissingBlk_;   // guarded by faceMutex_
    bool faceSearching_ = false;           // media thread only
    // Analyses the newest shown picture on its own thread; ended by shutDown, before the
    // callbacks above go.
    FaceAnalysisWorker faceWorker_{this, [this](const FaceAnalysisWorker::Report &report) { faceReport(report); }};
    NoCameraPicture noCamera_;             // media thread only

    // The compositor's thread only (the media thread when there is no compositor).
    std::unique_ptr<media::QVFFVideoScale> videoScale_;
    int videoScaleSource_[3] = {-1, 0, 0}; // format, width, height it was made for

    std::atomic<bool> virtualCameraOn_{false};
    std::atomic<bool> mute_{false};
    std::atomic<double> gain_{kDefaultGain};
    std::atomic<float> volume_{1.0f};
    std::atomic<double> decibel_{0.0};
    std::atomic<double> audioSecondsPerTick_{0.0}; // the current stream's, from its time-base report
    AudioPlayback playback_;
    mutable std::mutex rendererMutex_;
    std::unique_ptr<MRAudioRenderer> renderer_; // guarded by rendererMutex_
    std::atomic<bool> zoom_{false};
    std::atomic<bool> tracking_{false};
    mutable std::mutex cropMutex_;
    QRectF cropRect_; // guarded by cropMutex_

    // The media thread: started on the queue, stopped from the notices' threads.
    mutable std::mutex threadMutex_;
    std::unique_ptr<media::QVFFThread> thread_; // guarded by threadMutex_
    std::atomic<bool> abortRequest_{false};
    static constexpr double kOffsetLogSeconds = 5.0;
    double lastOffsetLogSeconds_ = 0.0; // media thread
    std::mutex sleepMutex_;
    std::condition_variable wake_;

    // Declared last, so destroyed first: its threads end before anything they reach goes.
    QVStreamAudioMixer mixer_;
};

} // namespace pravelo::output
