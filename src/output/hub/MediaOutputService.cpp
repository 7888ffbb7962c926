/*
 * Takes the cameras' pictures and sound and passes them to the compositor, the virtual camera, the
 * jobs' encoders and the sound output. Pictures wait in the pacer until the media thread takes
 * them out and sends them through outputProcess towards composedFrame. Sound gets its gain in
 * audioFrameGain, then goes both to the jobs' gate and to playback, whose clock the pacer reads.
 * Stream starts and mixing run as tasks on queue_, while stopping runs on the caller's thread.
 * Shutting down keeps an order: cut the intake, stop the queue, join the media thread, end the
 * face worker.
 */
#include "output/hub/MediaOutputService.h"

#include "media/ffmpeg/QVFFUtils.h"
#include "media/picture/QVStreamVideoScale.h"
#include "output/material/MaterialService.h"
#include "output/virtualcamera/VirtualCameraManager.h"
#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <shared_mutex>

extern "C" {
#include <libavutil/frame.h>
}

namespace pravelo::output {

using devices::QVDeviceEntity;
using media::QVFFFrameItem;

// The cameras and the compositor hold their delegate weakly and may call it on their own threads
// while the hub goes away: they reach it through this object, which the hub cuts off (waiting for
// calls in progress) before it is destroyed.
class MediaOutputService::Intake : public devices::QVDeviceEntityDelegate,
                                   public MaterialServiceDelegate,
                                   public QVStreamAudioMixerDelegate {
public:
    explicit Intake(MediaOutputService *hub) : hub_(hub) {}

    // The callbacks take the lock shared and may overlap; this takes it alone and so waits for
    // them to return. Calling it from inside one of those callbacks would wait for itself.
    void detach()
    {
        std::unique_lock lock(mutex_);
        hub_ = nullptr;
    }

    void receivedVideoFrame(QVDeviceEntity *device, std::shared_ptr<QVFFFrameItem> item) override
    {
        std::shared_lock lock(mutex_);
        if (hub_)
            hub_->receivedVideoFrame(device, item);
    }
    void receivedAudioFrame(QVDeviceEntity *device, std::shared_ptr<QVFFFrameItem> item) override
    {
        std::shared_lock lock(mutex_);
        if (hub_)
            hub_->receivedAudioFrame(device, item);
    }
    void videoStreamTimeBase(QVDeviceEntity *device, double videoTimeBase, double videoAverageDuration,
                             double audioTimeBase) override
    {
        std::shared_lock lock(mutex_);
        if (!hub_)
            return;
        // The sound's tick is stored at once while the stream start is merely queued, so sound
        // that arrives in between can already be timed.
        hub_->audioTimeBase(device, audioTimeBase);
        hub_->startStream(videoTimeBase, videoAverageDuration);
    }
    void audioMixer(QVStreamAudioMixer &, const AVFrame *frame) override
    {
        std::shared_lock lock(mutex_);
        if (hub_ && frame)
            hub_->mixedAudioFrame(frame);
    }
    uint32_t fillBuffers(uint8_t *buffers[2], uint32_t byteSize)
    {
        std::shared_lock lock(mutex_);
        return hub_ ? hub_->fillBuffers(buffers, byteSize) : 0;
    }
    void receivedVideoFrame(MaterialService &, media::FrameWithBufferPtr frame) override
    {
        std::shared_lock lock(mutex_);
        if (!hub_ || !frame)
            return;
        // Shared, not copied, by the jobs' encoders that take it.
        if (const media::FrameWithBufferPtr shared = media::sharePicture(std::move(frame)))
            hub_->composedFrame(shared.get());
    }

private:
    std::shared_mutex mutex_;
    MediaOutputService *hub_; // guarded by mutex_
};

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// pacer_ is built from monotonic_, and members are built in the order the class declares them, so
// monotonic_ has to be declared before pacer_.
MediaOutputService::MediaOutputService(Collaborators collaborators, QObject *parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      monotonic_(collaborators_.monotonic ? collaborators_.monotonic : VideoPacer::MonotonicClock(steadySeconds)),
      pacer_([this] { return playback_.clock(); }, monotonic_),
      intake_(std::make_shared<Intake>(this))
{
    // Set before the mixer starts, so its first mix already has somewhere to go.
    mixer_.setDelegate(intake_);
    mixer_.start();
    if (collaborators_.materials)
        collaborators_.materials->setDelegate(intake_);
    if (collaborators_.virtualCamera) {
        collaborators_.virtualCamera->setUseHMirror(true);
        collaborators_.virtualCamera->startCameraExtension();
    }
}

MediaOutputService::~MediaOutputService()
{
    shutDown();
    mixer_.setDelegate({});
}

void MediaOutputService::shutDown()
{
    // Cut off first, so that no camera, compositor, mixer or sound fetch enters the hub while its
    // parts are taken down. Calls that come later find no hub and do nothing.
    intake_->detach();
    queue_.stop(); // no stream start may follow
    stopStream();
    faceWorker_.end(); // after the media thread, which offers it pictures
}

void MediaOutputService::observe(devices::QVConnectedService *service)
{
    using devices::QVConnectedService;
    // Direct connections run each slot on the emitting thread before the signal returns. The slots
    // rely on this where they take a raw device pointer, which they use just for the length of the
    // call.
    connect(service, &QVConnectedService::connectedServiceDeviceChangedNotification, this,
            &MediaOutputService::deviceChanged, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this,
            &MediaOutputService::deviceOnline, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceDisconnnectedNotification, this,
            &MediaOutputService::deviceOffline, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceAddNotification, this,
            &MediaOutputService::deviceAdd, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceDeviceRemoveNotification, this,
            &MediaOutputService::deviceRemove, Qt::DirectConnection);
    connect(service, &QVConnectedService::connectedServiceResolutionChangedNotification, this,
            &MediaOutputService::resolutionChanged, Qt::DirectConnection);
}

// --- device notices

void MediaOutputService::deviceChanged() { clearQueue(); }

void MediaOutputService::deviceOnline()
{
    // The intake is set on each connected camera again, not just the new one, as the notice does
    // not say which camera came online.
    if (const auto snapshot = collaborators_.cameras())
        for (const auto &device : snapshot->connectedDevices)
            if (device)
                device->setDelegate(intake_);
}

void MediaOutputService::deviceOffline(QVDeviceEntity *device)
{
    const auto snapshot = collaborators_.cameras();
    // Losing a camera that is not shown leaves the queued pictures and sound of the current one in
    // place.
    if (snapshot && snapshot->currentDevice.get() == device)
        clearQueue();
    removeMixerKey(device);
    // With no camera left the stream ends here, and the emitting thread waits for the media thread
    // to finish.
    if (!anyCameraConnected())
        stopStream();
}

void MediaOutputService::deviceAdd() { clearQueue(); }

void MediaOutputService::deviceRemove(QVDeviceEntity *device)
{
    clearQueue();
    removeMixerKey(device);
    if (!anyCameraConnected())
        stopStream();
}

void MediaOutputService::resolutionChanged()
{
    clearQueue();
    // The crop rectangle is in pixels of the picture, so one chosen at the old resolution would
    // cut out a different part at the new one.
    tracking_.store(false);
    zoom_.store(false);
}

void MediaOutputService::removeMixerKey(QVDeviceEntity *device)
{
    if (!device)
        return;
    // The name is read now and copied into the task, which may run after the device is gone. Going
    // through the queue also puts the removal behind sound of this camera that is already waiting
    // there.
    const QString key = device->deviceShortName();
    queue_.post([this, key] { mixer_.removeKey(key); });
}

bool MediaOutputService::anyCameraConnected() const
{
    const auto snapshot = collaborators_.cameras();
    return snapshot && !snapshot->connectedDevices.empty();
}

// --- switches

void MediaOutputService::setDelegate(std::weak_ptr<MediaOutputServiceDelegate> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void MediaOutputService::setFaceDetectionBlk(FaceCallback callback)
{
    std::lock_guard lock(faceMutex_);
    faceDetectionBlk_ = std::move(callback);
}

void MediaOutputService::setFaceMissingBlk(FaceMissingCallback callback)
{
    std::lock_guard lock(faceMutex_);
    faceMissingBlk_ = std::move(callback);
}

void MediaOutputService::setCropRect(const QRectF &rect)
{
    std::lock_guard lock(cropMutex_);
    cropRect_ = rect;
}

QRectF MediaOutputService::cropRect() const
{
    std::lock_guard lock(cropMutex_);
    return cropRect_;
}

// Cuts a crop to the picture and rounds its corner and size down to even numbers, as pictures with
// halved chroma planes need. In a 1280x720 picture, a 641x361 crop at (101, 51) becomes 642x362 at
// (100, 50): the right edge stays at 742, and 742 - 100 is already even. An empty result means
// there is nothing to crop.
QRectF MediaOutputService::clippedCrop(const QRectF &rect, int width, int height)
{
    // Written as "not greater than zero" so that a NaN size is refused along with zero and
    // negative ones.
    if (!(rect.width() > 0.0) || !(rect.height() > 0.0) || width <= 0 || height <= 0)
        return {};
    const auto even = [](double value) { return static_cast<int>(std::floor(value / 2.0)) * 2; };
    const int left = std::clamp(even(std::max(rect.x(), 0.0)), 0, width);
    const int top = std::clamp(even(std::max(rect.y(), 0.0)), 0, height);
    const double right = std::min(rect.x() + rect.width(), static_cast<double>(width));
    const double bottom = std::min(rect.y() + rect.height(), static_cast<double>(height));
    const int w = even(right - left);
    const int h = even(bottom - top);
    if (w <= 0 || h <= 0)
        return {};
    return QRectF(left, top, w, h);
}

// Cuts out the crop and scales it back to the full picture size, so the consumers see no change of
// format. Whenever that cannot be done the item itself is returned, and the picture goes out
// without zoom instead of being lost.
std::shared_ptr<QVFFFrameItem> MediaOutputService::zoomed(const std::shared_ptr<QVFFFrameItem> &item,
                                                          const QRectF &crop)
{
    const AVFrame *frame = item ? item->frame() : nullptr;
    if (!frame)
        return item;
    const QRectF inside = clippedCrop(crop, frame->width, frame->height);
    if (inside.isEmpty())
        return item;
    const media::FrameWithBufferPtr scaled(media::QVStreamVideoScale::cropScaleFrame(
        frame, cv::Rect2d(inside.x(), inside.y(), inside.width(), inside.height()), frame->width, frame->height));
    if (!scaled)
        return item;
    // The camera's time goes with the picture: the encoder places the sound by it.
    scaled->pts = frame->pts;
    scaled->time_base = frame->time_base;
    auto made = std::make_shared<QVFFFrameItem>(scaled.get());
    if (!made->frame())
        return item;
    // The item keeps a time and a duration beside those of the frame, so both are carried over for
    // the delegate that receives it.
    made->setPts(item->pts());
    made->setDuration(item->duration());
    return made;
}

// --- stream

std::shared_ptr<devices::QVDeviceEntityDelegate> MediaOutputService::cameraDelegate() const { return intake_; }

// Turns false as soon as stopStream has taken the thread out, which can be a little before that
// thread has ended.
bool MediaOutputService::isStreaming() const
{
    std::lock_guard lock(threadMutex_);
    return thread_ != nullptr;
}

void MediaOutputService::receivedVideoFrame(QVDeviceEntity *device, const std::shared_ptr<QVFFFrameItem> &item)
{
    if (!item || !item->frame())
        return;
    const auto snapshot = collaborators_.cameras();
    // Pictures of cameras that are connected but not shown stop here. Their sound follows another
    // rule in receivedAudioFrame, where it may be mixed in.
    if (!snapshot || !device || snapshot->currentDevice.get() != device)
        return;
    pacer_.enQueue(item->frame());
}

void MediaOutputService::startStream(double videoSecondsPerTick, double frameSeconds)
{
    queue_.post([this, videoSecondsPerTick, frameSeconds] {
        pacer_.setStream(videoSecondsPerTick, frameSeconds);
        {
            // A renderer that failed is replaced at a stream start.
            std::unique_lock lock(rendererMutex_);
            // Decided under the lock, which is then released, because setupAudioRender locks
            // rendererMutex_ itself and a std::mutex cannot be taken twice by one thread.
            const bool needed = !renderer_ || renderer_->failed();
            lock.unlock();
            if (needed)
                setupAudioRender();
        }
        std::lock_guard lock(threadMutex_);
        abortRequest_.store(false);
        // A repeated start, such as a new time base from a camera, keeps the running thread and
        // has just given the pacer its new timing.
        if (!thread_) {
            thread_ = media::QVFFThread::startNamed(kMediaThreadName, [this] { videoThreadFunc(); });
            if (thread_)
                jobSound_.open(); // the media thread releases the jobs' sound from now on
            else
                PV_LOG_ERROR("MediaOutputService::startStream: the media thread did not start");
        }
    });
}

void MediaOutputService::stopStream()
{
    std::unique_ptr<media::QVFFThread> thread;
    {
        std::lock_guard lock(threadMutex_);
        abortRequest_.store(true);
        // Moved out under the lock and joined after it, so isStreaming and a queued start do not
        // wait for the join. A second stop finds no thread and skips the join.
        thread = std::move(thread_);
    }
    {
        // The abort flag is set without sleepMutex_. Taking the mutex here means the media thread
        // either has yet to test the flag or is already waiting and gets the notice; otherwise it
        // could miss the wake-up and sleep its whole wait.
        std::lock_guard lock(sleepMutex_);
        wake_.notify_all();
    }
    if (thread) {
        thread->cancel();
        thread->join();
    }
    // Nothing releases the jobs' sound any more: what waited goes now, and the rest as it comes.
    {
        // Held across the closing and the sending, so a new frame passing through the open door in
        // audioFrameGain cannot overtake the older ones sent here.
        std::lock_guard lock(jobSoundMutex_);
        for (const media::AVFramePtr &frame : jobSound_.close())
            sendSoundToJobs(frame.get());
    }
    dropAudioRender();
    clearQueue();
}

// Drops waiting pictures and playback sound together, so neither runs on against a clock or queue
// from before the change. The jobs' held sound is not touched and still goes out through the gate.
void MediaOutputService::clearQueue()
{
    pacer_.clear();
    playback_.clear();
}

// Runs one pacer cycle per round: sleep as long as the last cycle asked, send the picture that is
// due, then release the jobs' sound. The abort flag is read before and after the sleep, so a stop
// during the wait sends nothing more.
void MediaOutputService::videoThreadFunc()
{
    double waitSeconds = 0.0;
    while (!abortRequest_.load()) {
        if (waitSeconds > 0.0) {
            std::unique_lock lock(sleepMutex_);
            wake_.wait_for(lock, std::chrono::duration<double>(waitSeconds), [this] { return abortRequest_.load(); });
        }
        if (abortRequest_.load())
            return;
        const VideoPacer::Cycle cycle = pacer_.cycle();
        if (cycle.due) {
            logAvOffset(cycle.due->pts());
            outputProcess(cycle.due);
            // Reported after outputProcess has handed the picture on, and before the release
            // below, so the sound it frees follows it in the same round.
            jobSound_.pictureShown(cycle.due->pts(), cycle.due->duration());
            noCamera_.shown(cycle.due->frame(), monotonic_());
        } else if (const media::AVFramePtr picture = noCamera_.due(monotonic_())) {
            // This picture is not reported to jobSound_. Sound that waits meanwhile goes by the
            // end of the last camera picture or by the gate's time limit.
            outputProcess(std::make_shared<QVFFFrameItem>(picture.get()));
        }
        {
            // The same mutex covers arriving sound in audioFrameGain, so released frames and
            // frames that pass at once reach the encoders in order.
            std::lock_guard lock(jobSoundMutex_);
            for (const media::AVFramePtr &frame : jobSound_.release(monotonic_()))
                sendSoundToJobs(frame.get());
        }
        waitSeconds = cycle.waitSeconds;
    }
}

void MediaOutputService::logAvOffset(double shownPtsSeconds)
{
    // Every few seconds while sound plays: how far the sound is ahead of the picture shown.
    const std::optional<double> audio = playback_.clock();
    const double now = steadySeconds();
    if (!audio || now - lastOffsetLogSeconds_ < kOffsetLogSeconds)
        return;
    lastOffsetLogSeconds_ = now;
    // Positive when the sound is ahead: with sound at 10.080 s and a picture of 10.040 s the log
    // shows 0.040.
    PV_LOG_INFO("MediaOutputService: A/V offset {:.3f} s", *audio - shownPtsSeconds);
}

// --- output

void MediaOutputService::outputProcess(const std::shared_ptr<QVFFFrameItem> &item)
{
    const AVFrame *frame = item ? item->frame() : nullptr;
    if (!frame)
        return;
    // The search needs both switches and gets the picture before the crop, so the face position
    // refers to the camera's whole picture and not to the zoomed one.
    if (tracking_.load() && zoom_.load())
        reportFace(frame);
    else
        stopFaceSearch();
    const std::shared_ptr<QVFFFrameItem> out = zoom_.load() ? zoomed(item, cropRect()) : item;
    // With a compositor the picture comes back later through the intake, which calls
    // composedFrame; without one it is called directly here.
    if (collaborators_.materials)
        collaborators_.materials->enQueueVideoFrame(out->frame());
    else
        composedFrame(out->frame());

    std::shared_ptr<MediaOutputServiceDelegate> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        // The delegate is pinned under the lock but called outside it, so it stays alive during
        // the call and may itself call setDelegate without blocking.
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->outputVideoFrame(*this, out);
}

void MediaOutputService::reportFace(const AVFrame *frame)
{
    faceSearching_ = true;
    faceWorker_.offer(frame);
}

void MediaOutputService::stopFaceSearch()
{
    // The flag lets this be called for each picture while the worker is told to stop just once per
    // search.
    if (!faceSearching_)
        return;
    faceSearching_ = false;
    faceWorker_.stop();
}

void MediaOutputService::faceReport(const FaceAnalysisWorker::Report &report)
{
    FaceCallback onFace;
    FaceMissingCallback onMissing;
    {
        // Both callbacks are copied under the lock and run without it, so a callback may install
        // another one. A face without width or height is not passed on.
        std::lock_guard lock(faceMutex_);
        onFace = faceDetectionBlk_;
        onMissing = faceMissingBlk_;
    }
    if (report.missing && onMissing)
        onMissing(*report.missing);
    const QRectF &face = report.face;
    if (face.width() > 0.0 && face.height() > 0.0 && onFace)
        onFace(face.x(), face.y(), face.width(), face.height(), report.picture.width(), report.picture.height());
}

// Last step for a finished picture, run on whichever thread delivers it: the compositor's, or the
// media thread when there is no compositor.
void MediaOutputService::composedFrame(const AVFrame *frame)
{
    if (virtualCameraOn_.load() && collaborators_.virtualCamera)
        sendToVirtualCamera(frame);
    const QVFFFrameItem item(frame);
    if (item.frame() && collaborators_.encoderVideo)
        collaborators_.encoderVideo(item);
}

void MediaOutputService::sendToVirtualCamera(const AVFrame *frame)
{
    const int source[3] = {frame->format, frame->width, frame->height};
    // The converter is kept while format and size stay the same and made anew when one of them
    // changes.
    if (!std::equal(source, source + 3, videoScaleSource_)) {
        videoScale_ = media::QVFFVideoScale::create(frame->format, AV_PIX_FMT_BGRA, frame->width, frame->height,
                                                    kVirtualCameraWidth, kVirtualCameraHeight);
        // Remembered even when no converter could be made, so the error is logged once per kind of
        // picture and not for each frame.
        std::copy(source, source + 3, videoScaleSource_);
        if (!videoScale_)
            PV_LOG_ERROR("MediaOutputService::sendToVirtualCamera: no converter for format {} {}x{}", frame->format,
                         frame->width, frame->height);
    }
    AVFrame *bgra = nullptr;
    if (!videoScale_ || !videoScale_->rescaleFrame(frame, &bgra) || !bgra)
        return;
    // The image just points at the converted frame's pixels. Its stride goes along because rows
    // may be padded beyond width x 4 bytes.
    VirtualCameraImage image;
    image.bgra = bgra->data[0];
    image.width = bgra->width;
    image.height = bgra->height;
    image.strideBytes = bgra->linesize[0];
    collaborators_.virtualCamera->sendImageToVirtualCamera(image);
}

} // namespace pravelo::output

namespace pravelo::output {

// --- sound

void MediaOutputService::audioTimeBase(QVDeviceEntity *device, double secondsPerTick)
{
    const auto snapshot = collaborators_.cameras();
    // Ticks from cameras that are not shown are ignored, and a tick of zero or less leaves the
    // last good one in place.
    if (snapshot && device && snapshot->currentDevice.get() == device && secondsPerTick > 0.0)
        audioSecondsPerTick_.store(secondsPerTick);
}

void MediaOutputService::receivedAudioFrame(QVDeviceEntity *device, const std::shared_ptr<QVFFFrameItem> &item)
{
    if (!device || !item || !item->frame())
        return;
    const auto snapshot = collaborators_.cameras();
    if (!snapshot)
        return;
    // With this connection type the current camera alone is heard, and its sound is never mixed,
    // however many cameras are connected.
    const bool usb = snapshot->connectType == 2;
    if (usb && snapshot->currentDevice.get() != device)
        return;
    // The camera hands this frame to its other consumers too: changes go into a copy of our own.
    media::AVFramePtr frame(av_frame_clone(item->frame()));
    // A clone still shares its samples with the camera's frame. Making it writable gives it
    // samples of its own before mute and gain change them.
    if (!frame || av_frame_make_writable(frame.get()) < 0)
        return;
    // Muted sound becomes silence instead of being dropped, so playback and the jobs keep getting
    // frames with their times.
    if (mute_.load())
        media::QVFFUtils::convertSilence(frame.get());
    if (usb || snapshot->connectedDevices.size() < 2) {
        // A time base on the frame wins over the tick the camera announced; av_q2d turns 1/48000
        // into about 0.0000208 s.
        const double tick = frame->time_base.num > 0 ? av_q2d(frame->time_base) : audioSecondsPerTick_.load();
        audioFrameGain(frame.get(), tick);
        return;
    }
    // Two or more cameras: mixed. The task keeps the camera and the frame alive until it runs.
    devices::EntityPtr owner;
    // Finds the shared owner behind the raw pointer, so the task can keep the camera alive. A
    // camera that is no longer in the list has none, and its sound is dropped.
    for (const auto &connected : snapshot->connectedDevices)
        if (connected.get() == device)
            owner = connected;
    if (!owner)
        return;
    // Ownership moves into a shared pointer so that the task can be copied; the deleter frees the
    // frame when the last copy goes, including when the queue drops the task unrun.
    std::shared_ptr<AVFrame> shared(frame.release(), [](AVFrame *f) { av_frame_free(&f); });
    const auto ptsMs = static_cast<int64_t>(item->pts());
    queue_.post([this, owner, shared, ptsMs] {
        if (ptsMs > 0)
            mixer_.pushKey(owner->deviceShortName(), shared.get(), ptsMs);
        else
            mixer_.pushKey(owner->deviceShortName(), shared.get());
    }, devices::EntityQueue::Kind::Audio); // bounded: the oldest sound blocks go first
}

void MediaOutputService::mixedAudioFrame(const AVFrame *frame)
{
    // The frame is the mixer's: the gain goes into a copy. Nothing waits for playback here.
    media::AVFramePtr own(av_frame_clone(frame));
    if (!own || av_frame_make_writable(own.get()) < 0)
        return;
    // The mixer lines the cameras' sound up by their time stamps, so the mix keeps the time line
    // they share and the jobs place it beside the shown camera's pictures like a single camera's
    // sound. Cameras on time lines of their own leave it further off than the encoder places
    // sound, and there the jobs count it as it comes.
    own->time_base = AVRational{1, 1000};
    // The mix is timed in milliseconds, so a pts of 2500 becomes 2.5 s.
    audioFrameGain(own.get(), 1.0 / 1000.0);
}

// Common path for single and mixed sound, which changes the samples in place, so the frame must be
// the caller's own. The level is measured after the gain and thus shows what is sent on.
void MediaOutputService::audioFrameGain(AVFrame *frame, double secondsPerTick)
{
    media::QVFFUtils::increaseGain(gain_.load(), frame);
    const double level = media::QVFFUtils::computeDecibelBy16bit(frame);
    decibel_.store(level);
    std::shared_ptr<MediaOutputServiceDelegate> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_.lock();
    }
    if (delegate)
        delegate->outputAudioDecibel(*this, level);
    // The jobs first: they never depend on playback. They take the sound with its picture.
    if (collaborators_.encoderAudio) {
        std::optional<double> ptsSeconds;
        // A pts of 96000 at 1/48000 s per tick gives 2.0 s. Without a pts or a tick the time stays
        // empty, and the gate passes the frame at once.
        if (frame->pts != AV_NOPTS_VALUE && secondsPerTick > 0.0)
            ptsSeconds = static_cast<double>(frame->pts) * secondsPerTick;
        // Covers both the gate's decision and the sending. Otherwise the media thread could
        // release older frames between the two, and they would arrive after this one.
        std::lock_guard lock(jobSoundMutex_);
        if (media::AVFramePtr now = jobSound_.hold(media::AVFramePtr(av_frame_clone(frame)), ptsSeconds, monotonic_()))
            sendSoundToJobs(now.get());
    }
    // Playback gets the frame without waiting at the gate, since its clock is what the pictures
    // are timed by.
    playback_.enQueue(frame, secondsPerTick);
}

void MediaOutputService::sendSoundToJobs(const AVFrame *frame)
{
    const QVFFFrameItem item(frame);
    if (item.frame() && collaborators_.encoderAudio)
        collaborators_.encoderAudio(item);
}

// Reached through the intake from the renderer's thread, so it must not wait for a control of that
// renderer, which would be waiting for this thread.
uint32_t MediaOutputService::fillBuffers(uint8_t *buffers[2], uint32_t byteSize)
{
    return playback_.fill(buffers, byteSize);
}

std::unique_ptr<MRAudioRenderer> MediaOutputService::makeSystemRenderer(const QString &deviceUid)
{
    // The false asks for the pulling implementation, the one that also takes planar formats.
    return std::make_unique<MRAudioRenderer>(kPlaybackFormat, false, kPlaybackRate, deviceUid);
}

// Builds and starts the new renderer first and takes rendererMutex_ just for the swap. When no
// renderer is made, the old one is still removed and nothing plays.
void MediaOutputService::setupAudioRender()
{
    std::unique_ptr<MRAudioRenderer> old;
    std::unique_ptr<MRAudioRenderer> made;
    if (collaborators_.makeRenderer) {
        made = collaborators_.makeRenderer(virtualCameraOn_.load() ? QString::fromLatin1(kVirtualMicrophoneUid)
                                                                   : QString());
    }
    // Sound queued for the old renderer is dropped, so the new one does not begin with a backlog.
    playback_.clear();
    if (made) {
        // Held weakly, so the renderer does not keep the intake alive. Once it is gone the fetch
        // gives 0 bytes and the renderer plays silence.
        std::weak_ptr<Intake> intake = intake_;
        made->onFetchSamples([intake](uint8_t *buffers[2], uint32_t byteSize) -> uint32_t {
            const auto alive = intake.lock();
            return alive ? alive->fillBuffers(buffers, byteSize) : 0;
        });
        // Set before play, so the first sound already has the chosen volume.
        made->setOutputVolume(volume_.load());
        made->play();
    }
    {
        std::lock_guard lock(rendererMutex_);
        old = std::move(renderer_);
        renderer_ = std::move(made);
    }
    // Stopping waits for the renderer's thread, so it is done after the lock is released and other
    // users of renderer_ are not held up.
    if (old)
        old->stop();
}

void MediaOutputService::dropAudioRender()
{
    std::unique_ptr<MRAudioRenderer> old;
    {
        std::lock_guard lock(rendererMutex_);
        old = std::move(renderer_);
    }
    if (old)
        old->stop();
}

void MediaOutputService::setVolume(float volume)
{
    // Stored even when nothing plays, because setupAudioRender reads it for the next renderer.
    volume_.store(volume);
    std::lock_guard lock(rendererMutex_);
    if (renderer_)
        renderer_->setOutputVolume(volume);
}

void MediaOutputService::setIsVirtualCamera(bool on)
{
    // The exchange tells whether the switch really moved. The signal depends on that, while the
    // renderer is rebuilt and the queues are cleared even when the value is the same.
    const bool changed = virtualCameraOn_.exchange(on) != on;
    // Played from now on where the switch says, when a stream plays at all.
    bool playing = false;
    {
        std::lock_guard lock(rendererMutex_);
        playing = renderer_ != nullptr;
    }
    // Either condition is enough: a stream may run without a renderer when none could be made, and
    // this gives it another try.
    if (playing || isStreaming())
        setupAudioRender();
    clearQueue();
    if (changed)
        emit isVirtualCameraChanged(on);
}

QString MediaOutputService::rendererName() const
{
    std::lock_guard lock(rendererMutex_);
    // Empty when no renderer exists, such as before the first stream or after a stop.
    return renderer_ ? renderer_->name() : QString();
}

QString MediaOutputService::rendererDeviceId() const
{
    std::lock_guard lock(rendererMutex_);
    return renderer_ ? renderer_->deviceId() : QString();
}

} // namespace pravelo::output
