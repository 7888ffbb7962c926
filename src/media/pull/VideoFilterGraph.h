#pragma once
// The filter stage between the pull decoder's video decoder and its picture queue. The decoder
// pushes every decoded picture in; the stage's thread runs it through an FFmpeg filter graph built
// from a small menu (horizontal flip, vertical flip, grey picture, blur) and hands each result to
// the output callable. With no filter chosen (mode 0, the decoder's choice) pictures pass through
// unchanged, and then straight from push() on the pushing thread when no earlier picture waits
// (a hand-off to the stage's thread would hold each one until the decoder's next look at its
// queue). The input keeps only the newest kMaxPending pictures, so a slow consumer costs
// pictures, never memory.
//
// Threads: the owner constructs, starts, stops, rebuilds and destroys the stage; one producer
// thread calls push; the stage's own thread ("pull-filter") filters and calls the output
// callable, and so does push() for a picture that passes through. graphMutex_ is held while a
// picture is filtered and delivered and while the graph or the callable changes, so stop() and a
// rebuild wait for the picture in progress; the output callable therefore must not call back into
// the stage.

#include "media/ffmpeg/AVPtr.h"
#include "media/frames/GuardedCallback.h"
#include "media/frames/QVFFThread.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFilterContext;
struct AVFilterGraph;

namespace pravelo::media {

class VideoFilterGraph {
public:
    struct Params {
        int32_t mode = 0;         // 0 none, 1 grey picture, 2 blur, other values flips only
        int32_t pixelFormat = -1; // FFmpeg pixel format of the pictures
        AVRational timeBase{0, 1};
        AVRational pixelAspect{0, 1};
        int32_t width = 0;
        int32_t height = 0;
    };
    // Receives ownership of every filtered picture.
    using OutputCallback = std::function<void(AVFramePtr frame)>;

    static constexpr std::size_t kMaxPending = 11;

    // Copies the parameters and builds the filter chain at once.
    explicit VideoFilterGraph(const Params &params);
    ~VideoFilterGraph();

    VideoFilterGraph(const VideoFilterGraph &) = delete;
    VideoFilterGraph &operator=(const VideoFilterGraph &) = delete;

    void setOutputCallback(OutputCallback callback);
    void clearOutputCallback();

    // Takes ownership of `frame` (null is ignored). While running without a filter and with no
    // picture waiting, hands it to the output callable before returning; otherwise queues it, and
    // when kMaxPending pictures already wait, the oldest is dropped.
    void push(AVFramePtr frame);

    // Starts the filter thread; false when it cannot be created (logged).
    bool start();
    // Ends the thread (no picture is delivered after it returns) and frees waiting pictures.
    // Harmless when not running.
    void stop();

    void setFlip(bool horizontal, bool vertical);
    void setMode(int mode);

    // Rebuilds the chain from mode and flips. A chain without filters means pass-through; a chain
    // that cannot be configured keeps the previous one.
    void rebuild();
    // Configures a graph from a filter description; false (logged) when it cannot be built.
    bool configure(const std::string &description);

    // The description rebuild() makes: "" for mode 0, otherwise "[in]" followed by the chosen
    // filters linked by [outN] labels and ending in "[out]".
    static std::string buildDescription(int mode, bool flipHorizontal, bool flipVertical);
    // Arguments of the "buffer" source for these parameters.
    static std::string sourceArguments(const Params &params);

    std::string description() const;
    bool isConfigured() const { return configured_.load(); }
    std::size_t pendingCount() const;

private:
    void run();
    void deliver(AVFramePtr frame);
    void releaseGraph();

    const Params params_;
    std::atomic<int32_t> mode_;
    std::atomic<bool> flipHorizontal_{false};
    std::atomic<bool> flipVertical_{false};

    mutable std::mutex graphMutex_;
    FilterGraphPtr graph_;         // guarded by graphMutex_
    AVFilterContext *bufferSource_ = nullptr;  // guarded by graphMutex_; owned by graph_
    AVFilterContext *bufferSink_ = nullptr;    // guarded by graphMutex_; owned by graph_
    std::string description_;                  // guarded by graphMutex_
    // Called under its own lock, inside graphMutex_ while a picture is delivered.
    GuardedCallback<void(AVFramePtr)> onFrame_;
    std::atomic<bool> configured_{false};

    mutable std::mutex pendingMutex_;
    std::condition_variable pendingChanged_;
    std::deque<AVFramePtr> pending_; // guarded by pendingMutex_
    bool inFlight_ = false;          // guarded by pendingMutex_: the thread took one and has not delivered it

    std::atomic<bool> running_{false};
    std::unique_ptr<QVFFThread> thread_; // owner's thread only
};

} // namespace pravelo::media
