/*
 * Sends sound through a libavfilter chain of source, volume, format and sink, which is rebuilt
 * whole for each new volume. enQueue() feeds the source; a thread in outFrame() polls the sink and
 * hands frames to the delegate. popFrame() reads the same sink, so a frame reaches one of the two,
 * not both. lock_ guards the graph and the pointers into it. A rebuild joins the old thread,
 * replaces the graph and then starts a new thread; before the first build enQueue() discards its
 * frames.
 */
#include "media/sound/QVFFAudioFilter.h"

#include "platform/Log.h"
#include "media/ffmpeg/Filters.h"
#include "media/ffmpeg/QVFFUtils.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

namespace pravelo::media {

namespace {

// Pause of the output thread when the sink is empty. An idle thread notices a stop request only
// after it, so stop() can block for about this long.
constexpr auto kIdleWait = std::chrono::milliseconds(10);

// One filter of the chain, with the line logged when it refuses its options.
struct Stage {
    const char *name;
    const char *instance;
    std::string args;
    const char *initFailure;
    bool initFailureToFFmpegLog; // reported through FFmpeg's own log, as it always was
};

void reportAddFailure(const Stage &stage, FilterStep step)
{
    switch (step) {
    case FilterStep::Find:
        PV_LOG_ERROR("Could not find the {} filter.\n", stage.name);
        break;
    case FilterStep::Allocate:
        PV_LOG_ERROR("Could not allocate the {} instance.\n", stage.name);
        break;
    case FilterStep::Initialise:
        if (stage.initFailureToFFmpegLog)
            av_log(nullptr, AV_LOG_ERROR, "%s", stage.initFailure);
        else
            PV_LOG_ERROR("{}", stage.initFailure);
        break;
    case FilterStep::None:
        break;
    }
}

// The source's options: the input's layout, sample format and rate; the time base is left to
// the source (one tick per sample).
std::string sourceArgs(const QVFFAudioFilter::Formats &formats)
{
    const AVChannelLayout layout = QVFFUtils::channelLayout(formats.srcChannels);
    char layoutText[64] = {};
    av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
    // The name is null for a number that is no sample format, and adding a null pointer to a
    // std::string is undefined, hence the fallback below. Stereo fltp at 44100 Hz gives
    // "channel_layout=stereo:sample_fmt=fltp:time_base=0/1:sample_rate=44100".
    const char *formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(formats.srcSampleFmt));
    return std::string("channel_layout=") + layoutText + ":sample_fmt=" + (formatName ? formatName : "") +
           ":time_base=0/1:sample_rate=" + std::to_string(formats.srcRate);
}

std::string outputArgs(const QVFFAudioFilter::Formats &formats)
{
    const char *formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(formats.dstSampleFmt));
    // The output is stereo whatever the input has: the destination channel count that callers pass
    // is not carried into Formats.
    return std::string("sample_fmts=") + (formatName ? formatName : "") +
           ":sample_rates=" + std::to_string(formats.dstRate) + ":channel_layouts=stereo";
}

QVFFAudioFilter::Formats formatsOf(int srcSampleFmt, int dstSampleFmt, int srcChannel, int srcRate, int dstRate)
{
    return {srcSampleFmt, dstSampleFmt, srcChannel, srcRate, dstRate};
}

} // namespace

std::unique_ptr<QVFFAudioFilter> QVFFAudioFilter::create(const Formats &formats)
{
    std::unique_ptr<QVFFAudioFilter> filter(new QVFFAudioFilter(formats));
    // Checked once here because popFrame() moves frames into frame_ without testing it.
    if (!filter->frame_) {
        PV_LOG_ERROR("Error allocating the frame\n");
        return nullptr;
    }
    return filter;
}

std::unique_ptr<QVFFAudioFilter> QVFFAudioFilter::create(int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                                         int /*dstChannel*/, int srcRate, int dstRate)
{
    return create(formatsOf(srcSampleFmt, dstSampleFmt, srcChannel, srcRate, dstRate));
}

QVFFAudioFilter::QVFFAudioFilter(const Formats &formats) : formats_(formats), frame_(makeFrame()) {}

// The output thread works on this object, so it has to be joined before the members are destroyed.
QVFFAudioFilter::~QVFFAudioFilter() { stop(); }

std::shared_ptr<QVFFAudioFilterDelegate> QVFFAudioFilter::delegate() const { return delegate_.get(); }

void QVFFAudioFilter::setDelegate(std::weak_ptr<QVFFAudioFilterDelegate> delegate)
{
    delegate_.set(std::move(delegate));
}

std::string QVFFAudioFilter::volumeText(double volume)
{
    char text[64];
    // Two decimals are kept, so 1.5 becomes "+1.50" and 0.126 becomes "+0.13"; smaller differences
    // between volumes are lost.
    std::snprintf(text, sizeof text, "+%.2f", volume);
    return text;
}

void QVFFAudioFilter::setVolumeValue(double volume)
{
    volumeValue_.store(volume);
    // Uses the formats given at creation, even if the last graph was built with others:
    // initFilterGrapheVolume() does not store the ones it receives.
    initFilterGrapheVolume(volume, formats_);
}

int QVFFAudioFilter::initFilterGrapheVolume(double volume, int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                            int /*dstChannel*/, int srcRate, int dstRate)
{
    return initFilterGrapheVolume(volume, formatsOf(srcSampleFmt, dstSampleFmt, srcChannel, srcRate, dstRate));
}

int QVFFAudioFilter::initFilterGrapheVolume(double volume, const Formats &formats)
{
    // The running output thread reads the old graph: end it before that graph goes.
    stop();
    {
        std::lock_guard lock(lock_);
        // On failure the old graph is already gone and no thread is started, so the filter stays
        // without a graph until a later build succeeds.
        if (const int ret = buildGraph(volume, formats); ret < 0)
            return ret;
    }
    // Cleared after the join in stop() and before the new thread starts; left true, it would make
    // outFrame() leave its loop at once.
    stopRequested_.store(false);
    thread_ = QVFFThread::startNamed("audio-filter", [this] { outFrame(); });
    if (!thread_)
        PV_LOG_ERROR("QVFFAudioFilter: thread constructor failed");
    return 0;
}

int QVFFAudioFilter::buildGraph(double volume, const Formats &formats)
{
    // Runs with lock_ held by the caller. The graph stays local until it is configured, so each
    // early return frees it with the filters added so far, and the members never point into a
    // half-built one.
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) {
        PV_LOG_ERROR("Unable to create filter graph.\n");
        return AVERROR(ENOMEM);
    }
    constexpr std::size_t kStageCount = 4;
    // The order of this table is the order of the links below: each stage's output 0 feeds input 0
    // of the next, three links for four stages.
    const Stage stages[kStageCount] = {
        {"abuffer", "src", sourceArgs(formats), "Could not initialize the abuffer filter.\n", false},
        {"volume", "volume", "volume=" + volumeText(volume), "Could not initialize the volume filter.\n", false},
        {"aformat", "aformat", outputArgs(formats), "Could not initialize the aformat filter.\n", true},
        {"abuffersink", "sink", {}, "Could not initialize the abuffersink instance.\n", false},
    };
    AVFilterContext *chain[kStageCount] = {};
    for (std::size_t i = 0; i < kStageCount; ++i) {
        const AddedFilter added =
            addFilter(graph.get(), stages[i].name, stages[i].instance, stages[i].args.c_str());
        if (!added) {
            reportAddFailure(stages[i], added.failedStep);
            return added.error;
        }
        chain[i] = added.filter;
    }
    int ret = 0;
    for (std::size_t i = 0; i + 1 < kStageCount && ret >= 0; ++i)
        ret = avfilter_link(chain[i], 0, chain[i + 1], 0);
    if (ret < 0) {
        PV_LOG_ERROR("Error connecting filters\n");
        return ret;
    }
    // Must follow the linking, since this is where the filters agree on formats along the finished
    // chain.
    if ((ret = avfilter_graph_config(graph.get(), nullptr)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error configuring the filter graph\n");
        return ret;
    }
    filterGraph_ = std::move(graph);
    abufferCtx_ = chain[0];
    volumeCtx_ = chain[1];
    aformatCtx_ = chain[2];
    abuffersinkCtx_ = chain[3];
    return 0;
}

void QVFFAudioFilter::releaseGraph()
{
    // The graph owns the four filters, so their pointers dangle once it is freed. Null is what
    // enQueue(), popFrame() and outFrame() test to see that there is no graph.
    filterGraph_.reset();
    abufferCtx_ = nullptr;
    volumeCtx_ = nullptr;
    aformatCtx_ = nullptr;
    abuffersinkCtx_ = nullptr;
}

void QVFFAudioFilter::stop()
{
    // Joined without the lock: the output thread takes it on every turn.
    if (thread_) {
        // The flag must be set before the join, or the loop would not end. thread_ is used outside
        // lock_, so calls that stop or rebuild must not overlap.
        stopRequested_.store(true);
        thread_->join();
        thread_.reset();
    }
    std::lock_guard lock(lock_);
    releaseGraph();
}

bool QVFFAudioFilter::hasGraph() const
{
    std::lock_guard lock(lock_);
    return filterGraph_ != nullptr;
}

void QVFFAudioFilter::enQueue(AVFrame *frame)
{
    if (!frame)
        return;
    int ret = -1;
    {
        std::lock_guard lock(lock_);
        if (abufferCtx_)
            ret = av_buffersrc_add_frame(abufferCtx_, frame);
    }
    // A missing graph ends up here too, through the initial -1. A reference-counted frame is
    // emptied either way: by the source when it accepts it, by the unref here when it does not.
    // The caller still owns the AVFrame itself.
    if (ret < 0) {
        av_frame_unref(frame);
        PV_LOG_ERROR("Error buffer add frame");
    }
}

AVFrame *QVFFAudioFilter::popFrame()
{
    std::lock_guard lock(lock_);
    // Each call invalidates the frame returned by the one before, even when it then returns null.
    av_frame_unref(frame_.get());
    if (!abuffersinkCtx_)
        return nullptr;
    const AVFramePtr next = makeFrame();
    if (!next)
        return nullptr;
    bool got = false;
    // Drains the sink and keeps only the newest frame: with three waiting, the first two are
    // dropped and the third is returned.
    while (av_buffersink_get_frame(abuffersinkCtx_, next.get()) >= 0) {
        // The move overwrites its target without releasing it, so the frame kept from the previous
        // turn would leak without this.
        av_frame_unref(frame_.get());
        av_frame_move_ref(frame_.get(), next.get());
        got = true;
    }
    return got ? frame_.get() : nullptr;
}

void QVFFAudioFilter::outFrame()
{
    // A frame of the thread's own, because the delegate reads it with lock_ released, while
    // popFrame() may be changing frame_.
    const AVFramePtr output = makeFrame();
    if (!output) {
        PV_LOG_ERROR("QVFFAudioFilter: no output frame for the output thread");
        return;
    }
    while (!stopRequested_.load()) {
        bool got = false;
        {
            std::lock_guard lock(lock_);
            av_frame_unref(output.get());
            // An empty sink, an error and a missing graph all count as nothing to deliver, and the
            // loop waits and asks again.
            got = abuffersinkCtx_ && av_buffersink_get_frame(abuffersinkCtx_, output.get()) >= 0;
        }
        if (!got) {
            std::this_thread::sleep_for(kIdleWait);
            continue;
        }
        // Called without lock_, so the receiver may call enQueue() from here. The shared pointer
        // keeps it alive during the call. The frame is cleared on the next turn, so a receiver
        // that needs it longer must take its own reference; with no delegate it is dropped.
        if (const auto receiver = delegate())
            receiver->audioFilterReveivedAFrame(this, output.get());
    }
}

} // namespace pravelo::media
