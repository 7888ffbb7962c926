#pragma once
// Applies a volume gain to a sound stream and converts it to a fixed output format with an
// FFmpeg audio filter graph: abuffer -> volume -> aformat -> abuffersink. Frames go in through
// enQueue; an output thread ("audio-filter") pulls the filtered frames and hands them to the
// delegate. The graph is built by setVolumeValue (or initFilterGrapheVolume), which replaces any
// graph before it.
//
// Threads: the owner builds, rebuilds, stops and destroys; one producer calls enQueue; the output
// thread calls the delegate without holding the graph lock. The output thread is always joined
// before its graph is freed, and never while the graph lock is held.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/QVFFThread.h"
#include "media/frames/WeakDelegate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

struct AVFilterContext;

namespace pravelo::media {

class QVFFAudioFilter;

class QVFFAudioFilterDelegate {
public:
    virtual ~QVFFAudioFilterDelegate() = default;
    // One filtered frame; it stays the filter's and is valid during the call only.
    virtual void audioFilterReveivedAFrame(QVFFAudioFilter *filter, AVFrame *frame) = 0;
};

class QVFFAudioFilter {
public:
    // What the graph converts: the sample formats are AVSampleFormat numbers; a channel count of
    // 2 means stereo, any other mono. The output is always stereo.
    struct Formats {
        int srcSampleFmt = -1;
        int dstSampleFmt = -1;
        int srcChannels = 0;
        int srcRate = 0;
        int dstRate = 0;
    };

    // No graph yet; nullptr (logged) when the output frame cannot be allocated.
    static std::unique_ptr<QVFFAudioFilter> create(const Formats &formats);
    // The same from the separate values; dstChannel is not used (the output is stereo).
    static std::unique_ptr<QVFFAudioFilter> create(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel,
                                                   int srcRate, int dstRate);
    ~QVFFAudioFilter();

    QVFFAudioFilter(const QVFFAudioFilter &) = delete;
    QVFFAudioFilter &operator=(const QVFFAudioFilter &) = delete;

    std::shared_ptr<QVFFAudioFilterDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QVFFAudioFilterDelegate> delegate);

    // Stores the gain and rebuilds the graph with it and the formats given at creation.
    void setVolumeValue(double volume);
    double volumeValue() const { return volumeValue_.load(); }

    // Replaces the graph with one for this gain and these formats and starts the output thread.
    // 0 on success, a negative FFmpeg error otherwise (logged; nothing half-built is kept).
    int initFilterGrapheVolume(double volume, const Formats &formats);
    // The same from the separate values; dstChannel is not used (the output is stereo).
    int initFilterGrapheVolume(double volume, int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel,
                               int srcRate, int dstRate);

    // Hands the frame's data to the graph (the frame is left blank). Without a graph, or when the
    // graph refuses it, the frame is unreferenced and the failure logged.
    void enQueue(AVFrame *frame);
    // Drains the sink and returns the newest filtered frame (the filter's own, valid until the
    // next call), or nullptr when none is waiting or there is no graph.
    AVFrame *popFrame();
    // Ends the output thread, then frees the graph.
    void stop();

    bool hasGraph() const;
    // The volume filter's gain text: 1.5 gives "+1.50".
    static std::string volumeText(double volume);

private:
    explicit QVFFAudioFilter(const Formats &formats);
    // Builds abuffer -> volume -> aformat -> abuffersink into the members; the caller holds lock_
    // and there is no graph yet.
    int buildGraph(double volume, const Formats &formats);
    void releaseGraph();
    void outFrame();

    const Formats formats_;
    std::atomic<double> volumeValue_{1.0};

    mutable std::mutex lock_;
    FilterGraphPtr filterGraph_;    // guarded by lock_
    AVFilterContext *abufferCtx_ = nullptr;     // in filterGraph_; guarded by lock_
    AVFilterContext *volumeCtx_ = nullptr;      // in filterGraph_; guarded by lock_
    AVFilterContext *aformatCtx_ = nullptr;     // in filterGraph_; guarded by lock_
    AVFilterContext *abuffersinkCtx_ = nullptr; // in filterGraph_; guarded by lock_
    AVFramePtr frame_;              // popFrame's output, guarded by lock_

    WeakDelegate<QVFFAudioFilterDelegate> delegate_;

    std::atomic<bool> stopRequested_{false};
    std::unique_ptr<QVFFThread> thread_; // owner's thread only
};

} // namespace pravelo::media
