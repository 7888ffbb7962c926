/*
 * Runs pictures through a libavfilter chain on a worker thread, or hands them straight to the
 * output callable while no chain is configured. A picture enters in push(), waits in pending_, is
 * taken by run() and leaves through deliver(). Mode and flip changes go through rebuild(), which
 * turns them into a description and either swaps in a new graph or releases the old one. Where
 * both locks are held, graphMutex_ is taken before pendingMutex_; new code has to keep that order.
 */
#include "media/pull/VideoFilterGraph.h"

#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"

#include <chrono>
#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mem.h>
}

namespace pravelo::media {

namespace {

// Longest idle wait of the filter thread; a push or a stop wakes it at once.
constexpr auto kIdleWait = std::chrono::milliseconds(100);

// Flips come before the effect, and modes other than 1 and 2 add no effect: mode 2 with a
// horizontal flip gives {"hflip", "boxblur=10"}, mode 3 without flips gives an empty list.
std::vector<std::string> filterList(int mode, bool flipHorizontal, bool flipVertical)
{
    std::vector<std::string> filters;
    if (flipHorizontal)
        filters.emplace_back("hflip");
    if (flipVertical)
        filters.emplace_back("vflip");
    if (mode == 1)
        filters.emplace_back("lutyuv=u=128:v=128");
    else if (mode == 2)
        filters.emplace_back("boxblur=10");
    return filters;
}

} // namespace

VideoFilterGraph::VideoFilterGraph(const Params &params)
    : params_(params)
    , mode_(params.mode)
{
    rebuild();
}

VideoFilterGraph::~VideoFilterGraph()
{
    // The thread has to be joined first: it would otherwise go on using the graph and the mutexes
    // of an object being destroyed.
    stop();
    std::lock_guard lock(graphMutex_);
    releaseGraph();
}

void VideoFilterGraph::setOutputCallback(OutputCallback callback) { onFrame_.set(std::move(callback)); }

void VideoFilterGraph::clearOutputCallback() { onFrame_.clear(); }

void VideoFilterGraph::push(AVFramePtr frame)
{
    if (!frame)
        return;
    {
        // Nothing to filter and nothing waiting ahead of it: the picture goes on at once, on the
        // pushing thread, rather than a hand-off to the stage's thread later.
        std::lock_guard graphLock(graphMutex_);
        // Both flags are read under graphMutex_, so neither stop() nor a rebuild can slip in
        // between this check and the call below.
        if (running_.load() && !configured_.load()) {
            std::unique_lock pendingLock(pendingMutex_);
            // An empty queue is not enough: inFlight_ covers the picture run() has taken but not
            // yet delivered, which this one would otherwise overtake.
            if (pending_.empty() && !inFlight_) {
                pendingLock.unlock();
                onFrame_.call(std::move(frame));
                return;
            }
        }
    }
    {
        std::lock_guard lock(pendingMutex_);
        // With 11 pictures waiting, the twelfth push frees the oldest, and 11 wait again.
        if (pending_.size() >= kMaxPending)
            pending_.pop_front();
        pending_.push_back(std::move(frame));
    }
    pendingChanged_.notify_one();
}

bool VideoFilterGraph::start()
{
    if (thread_)
        return true;
    // Set before the thread exists, so that a stop() right after start() always ends it.
    running_.store(true);
    thread_ = QVFFThread::startNamed("pull-filter", [this] { run(); });
    if (!thread_) {
        PV_LOG_ERROR("VideoFilterGraph::start: thread constructor failed");
        running_.store(false);
        return false;
    }
    return true;
}

void VideoFilterGraph::stop()
{
    if (thread_) {
        {
            // Taking graphMutex_ waits out a delivery in progress; after it, push() and deliver()
            // find running_ false. The callable is dropped as well, so it has to be set again
            // before a restart.
            std::lock_guard lock(graphMutex_);
            running_.store(false);
            onFrame_.clear();
        }
        {
            // Under the queue's lock, so that a thread about to wait cannot miss it.
            std::lock_guard lock(pendingMutex_);
            pendingChanged_.notify_all();
        }
        // Joined with neither lock held, because run() takes both on its way out.
        thread_->join();
        thread_.reset();
    }
    std::lock_guard lock(pendingMutex_);
    pending_.clear();
}

// The flips are stored even in mode 0, where they have no effect until setMode() chooses another
// mode.
void VideoFilterGraph::setFlip(bool horizontal, bool vertical)
{
    flipHorizontal_.store(horizontal);
    flipVertical_.store(vertical);
    rebuild();
}

void VideoFilterGraph::setMode(int mode)
{
    mode_.store(mode);
    rebuild();
}

// Each filter but the last ends in a numbered label that the next one starts from: mode 2 with a
// horizontal flip gives "[in]hflip[out0];[out0]boxblur=10[out]".
std::string VideoFilterGraph::buildDescription(int mode, bool flipHorizontal, bool flipVertical)
{
    if (mode == 0)
        return {};
    const std::vector<std::string> filters = filterList(mode, flipHorizontal, flipVertical);
    std::string description = "[in]";
    for (std::size_t i = 0; i < filters.size(); ++i) {
        description += filters[i];
        description += i + 1 == filters.size() ? "[out]" : "[out" + std::to_string(i) + "];[out" + std::to_string(i) + "]";
    }
    return description;
}

std::string VideoFilterGraph::sourceArguments(const Params &params)
{
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", params.width,
                  params.height, params.pixelFormat, params.timeBase.num, params.timeBase.den, params.pixelAspect.num,
                  params.pixelAspect.den);
    return args;
}

void VideoFilterGraph::rebuild()
{
    const int mode = mode_.load();
    const bool flipH = flipHorizontal_.load();
    const bool flipV = flipVertical_.load();
    const std::string description = buildDescription(mode, flipH, flipV);
    // The description alone cannot decide this: mode 3 without flips gives "[in]", which is not
    // empty yet names no filter.
    if (mode == 0 || filterList(mode, flipH, flipV).empty()) {
        // Nothing to filter: pictures pass through unchanged.
        std::lock_guard lock(graphMutex_);
        description_ = description;
        releaseGraph();
        return;
    }
    configure(description);
}

// Builds the new graph in locals beside the running one and swaps it in only after every step has
// succeeded. On failure the local graph takes its source and sink with it, and the previous graph
// goes on filtering.
bool VideoFilterGraph::configure(const std::string &description)
{
    std::lock_guard lock(graphMutex_);
    description_ = description;
    const AVFilter *bufferFilter = avfilter_get_by_name("buffer");
    const AVFilter *sinkFilter = avfilter_get_by_name("buffersink");
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    FilterGraphPtr graph(avfilter_graph_alloc());
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    const char *failedApi = nullptr;
    int ret = 0;
    if (!bufferFilter || !sinkFilter || !outputs || !inputs || !graph) {
        failedApi = "avfilter_graph_alloc";
        ret = AVERROR(ENOMEM);
    } else if ((ret = avfilter_graph_create_filter(&source, bufferFilter, "in", sourceArguments(params_).c_str(),
                                                   nullptr, graph.get())) < 0) {
        failedApi = "avfilter_graph_create_filter(buffer)";
    } else if ((ret = avfilter_graph_create_filter(&sink, sinkFilter, "out", nullptr, nullptr, graph.get())) < 0) {
        failedApi = "avfilter_graph_create_filter(buffersink)";
    } else {
        // The names are seen from the description's side: the source's open output feeds its [in]
        // label, and its [out] label feeds the sink's open input. They are duplicated because
        // avfilter_inout_free() frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        if ((ret = avfilter_graph_parse_ptr(graph.get(), description.c_str(), &inputs, &outputs, nullptr)) < 0)
            failedApi = "avfilter_graph_parse_ptr";
        else if ((ret = avfilter_graph_config(graph.get(), nullptr)) < 0)
            failedApi = "avfilter_graph_config";
    }
    // Freed on success and failure alike: parsing leaves in these lists whatever ends are still
    // unlinked, and a null list is accepted.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (failedApi) {
        PV_LOG_ERROR("VideoFilterGraph::configure: {} failed for \"{}\": {}", failedApi, description,
                     errorDescription(ret));
        return false;
    }
    releaseGraph();
    graph_ = std::move(graph);
    bufferSource_ = source;
    bufferSink_ = sink;
    configured_.store(true);
    return true;
}

// Call with graphMutex_ held. The source and sink belong to the graph, so their pointers are
// cleared along with it.
void VideoFilterGraph::releaseGraph()
{
    graph_.reset();
    bufferSource_ = nullptr;
    bufferSink_ = nullptr;
    configured_.store(false);
}

std::string VideoFilterGraph::description() const
{
    std::lock_guard lock(graphMutex_);
    return description_;
}

// A picture that run() has already taken is not counted.
std::size_t VideoFilterGraph::pendingCount() const
{
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

void VideoFilterGraph::run()
{
    while (running_.load()) {
        AVFramePtr picture;
        {
            std::unique_lock lock(pendingMutex_);
            pendingChanged_.wait_for(lock, kIdleWait, [this] { return !pending_.empty() || !running_.load(); });
            if (pending_.empty())
                continue;
            picture = std::move(pending_.front());
            pending_.pop_front();
            // Set under the same lock as the pop, so push() cannot see an empty queue while a
            // picture is still on its way.
            inFlight_ = true;
        }
        // Called with pendingMutex_ released: deliver() takes graphMutex_, and push() takes the
        // two in the opposite order, which could deadlock.
        deliver(std::move(picture));
        std::lock_guard lock(pendingMutex_);
        inFlight_ = false;
    }
    // A stopped stage passes pictures through until it is rebuilt.
    std::lock_guard lock(graphMutex_);
    releaseGraph();
}

void VideoFilterGraph::deliver(AVFramePtr picture)
{
    std::lock_guard lock(graphMutex_);
    if (!running_.load())
        return;
    if (!configured_.load() || !graph_) {
        onFrame_.call(std::move(picture));
        return;
    }
    // KEEP_REF leaves the picture intact; without it the source would take over its contents and
    // the time stamp read below would be lost.
    int ret = av_buffersrc_add_frame_flags(bufferSource_, picture.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
    if (ret < 0) {
        PV_LOG_ERROR("VideoFilterGraph: av_buffersrc_add_frame_flags: {}", errorDescription(ret));
        return;
    }
    // Drains the sink until it has no more to give; needing further input ends the loop just as an
    // error does.
    while (true) {
        AVFramePtr output = makeFrame();
        if (!output || av_buffersink_get_frame(bufferSink_, output.get()) < 0)
            break;
        output->pts = picture->pts;
        onFrame_.call(std::move(output));
    }
}

} // namespace pravelo::media
