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

#include "media/frames/QVFFThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

struct AVFilterContext;
struct AVFilterGraph;
class QVFFAudioFilter;

class QVFFAudioFilterDelegate {
public:
    virtual ~QVFFAudioFilterDelegate() = default;
    // One filtered frame; it stays the filter's and is valid during the call only.
    virtual void audioFilterReveivedAFrame(QVFFAudioFilter *filter, AVFrame *frame) = 0;
};

class QVFFAudioFilter {
public:
    // No graph yet; nullptr (logged) when the output frame cannot be allocated.
    static std::unique_ptr<QVFFAudioFilter> create(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel,
                                                   int srcRate, int dstRate);
    ~QVFFAudioFilter();

    QVFFAudioFilter(const QVFFAudioFilter &) = delete;
    QVFFAudioFilter &operator=(const QVFFAudioFilter &) = delete;

    std::shared_ptr<QVFFAudioFilterDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QVFFAudioFilterDelegate> delegate);

    // Stores the gain and rebuilds the graph with it and the stored formats.
    void setVolumeValue(double volume);
    double volumeValue() const { return volumeValue_.load(); }

    // Replaces the graph with one for these values and starts the output thread. 0 on success,
    // a negative FFmpeg error otherwise (logged; nothing half-built is kept). The output layout is
    // always stereo: dstChannel is not used.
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
    QVFFAudioFilter(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel, int srcRate, int dstRate);
    int buildGraph(double volume);
    void releaseGraph();
    void outFrame();

    const int srcFmt_;
    const int dstFmt_;
    const int srcChannel_;
    const int dstChannel_;
    const int srcRate_;
    const int dstRate_;
    std::atomic<double> volumeValue_{1.0};

    mutable std::mutex lock_;
    AVFilterGraph *filterGraph_ = nullptr;        // guarded by lock_
    AVFilterContext *abufferCtx_ = nullptr;       // guarded by lock_
    AVFilterContext *volumeCtx_ = nullptr;        // guarded by lock_
    AVFilterContext *aformatCtx_ = nullptr;       // guarded by lock_
    AVFilterContext *abuffersinkCtx_ = nullptr;   // guarded by lock_
    AVFrame *frame_ = nullptr;                    // popFrame's output, guarded by lock_

    mutable std::mutex delegateMutex_;
    std::weak_ptr<QVFFAudioFilterDelegate> delegate_; // guarded by delegateMutex_

    std::atomic<bool> stopRequested_{false};
    std::unique_ptr<QVFFThread> thread_; // owner's thread only
};
