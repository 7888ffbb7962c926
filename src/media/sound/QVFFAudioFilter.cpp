#include "media/sound/QVFFAudioFilter.h"

#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"
#include "media/ffmpeg/QVFFUtils.h"

#include <chrono>
#include <cstdio>
#include <thread>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace {
constexpr auto kIdleWait = std::chrono::milliseconds(10);
} // namespace

std::unique_ptr<QVFFAudioFilter> QVFFAudioFilter::create(int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                                         int dstChannel, int srcRate, int dstRate)
{
    std::unique_ptr<QVFFAudioFilter> filter(
        new QVFFAudioFilter(srcSampleFmt, dstSampleFmt, srcChannel, dstChannel, srcRate, dstRate));
    if (!filter->frame_) {
        PV_LOG_ERROR("Error allocating the frame\n");
        return nullptr;
    }
    return filter;
}

QVFFAudioFilter::QVFFAudioFilter(int srcSampleFmt, int dstSampleFmt, int srcChannel, int dstChannel, int srcRate,
                                 int dstRate)
    : srcFmt_(srcSampleFmt)
    , dstFmt_(dstSampleFmt)
    , srcChannel_(srcChannel)
    , dstChannel_(dstChannel)
    , srcRate_(srcRate)
    , dstRate_(dstRate)
    , frame_(av_frame_alloc())
{
}

QVFFAudioFilter::~QVFFAudioFilter()
{
    stop();
    av_frame_free(&frame_);
}

std::shared_ptr<QVFFAudioFilterDelegate> QVFFAudioFilter::delegate() const
{
    std::lock_guard lock(delegateMutex_);
    return delegate_.lock();
}

void QVFFAudioFilter::setDelegate(std::weak_ptr<QVFFAudioFilterDelegate> delegate)
{
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

std::string QVFFAudioFilter::volumeText(double volume)
{
    char text[64];
    std::snprintf(text, sizeof text, "+%.2f", volume);
    return text;
}

void QVFFAudioFilter::setVolumeValue(double volume)
{
    volumeValue_.store(volume);
    initFilterGrapheVolume(volume, srcFmt_, dstFmt_, srcChannel_, dstChannel_, srcRate_, dstRate_);
}

int QVFFAudioFilter::initFilterGrapheVolume(double volume, int srcSampleFmt, int dstSampleFmt, int srcChannel,
                                            int /*dstChannel*/, int srcRate, int dstRate)
{
    // The running output thread reads the old graph: end it before that graph goes.
    stop();
    int ret = 0;
    {
        std::lock_guard lock(lock_);
        AVFilterGraph *graph = avfilter_graph_alloc();
        if (!graph) {
            PV_LOG_ERROR("Unable to create filter graph.\n");
            return AVERROR(ENOMEM);
        }
        filterGraph_ = graph;
        auto fail = [this](int code) {
            releaseGraph();
            return code;
        };

        const AVFilter *abuffer = avfilter_get_by_name("abuffer");
        if (!abuffer) {
            PV_LOG_ERROR("Could not find the abuffer filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        abufferCtx_ = avfilter_graph_alloc_filter(graph, abuffer, "src");
        if (!abufferCtx_) {
            PV_LOG_ERROR("Could not allocate the abuffer instance.\n");
            return fail(AVERROR(ENOMEM));
        }
        const AVChannelLayout layout = QVFFUtils::channelLayout(srcChannel);
        char layoutText[64] = {};
        av_channel_layout_describe(&layout, layoutText, sizeof layoutText);
        const char *formatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(srcSampleFmt));
        av_opt_set(abufferCtx_, "channel_layout", layoutText, AV_OPT_SEARCH_CHILDREN);
        av_opt_set(abufferCtx_, "sample_fmt", formatName ? formatName : "", AV_OPT_SEARCH_CHILDREN);
        av_opt_set_q(abufferCtx_, "time_base", AVRational{0, 1}, AV_OPT_SEARCH_CHILDREN);
        av_opt_set_int(abufferCtx_, "sample_rate", srcRate, AV_OPT_SEARCH_CHILDREN);
        if ((ret = avfilter_init_str(abufferCtx_, nullptr)) < 0) {
            PV_LOG_ERROR("Could not initialize the abuffer filter.\n");
            return fail(ret);
        }

        const AVFilter *volumeFilter = avfilter_get_by_name("volume");
        if (!volumeFilter) {
            PV_LOG_ERROR("Could not find the volume filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        volumeCtx_ = avfilter_graph_alloc_filter(graph, volumeFilter, "volume");
        if (!volumeCtx_) {
            PV_LOG_ERROR("Could not allocate the volume instance.\n");
            return fail(AVERROR(ENOMEM));
        }
        AVDictionary *options = nullptr;
        av_dict_set(&options, "volume", volumeText(volume).c_str(), 0);
        ret = avfilter_init_dict(volumeCtx_, &options);
        av_dict_free(&options);
        if (ret < 0) {
            PV_LOG_ERROR("Could not initialize the volume filter.\n");
            return fail(ret);
        }

        const AVFilter *aformat = avfilter_get_by_name("aformat");
        if (!aformat) {
            PV_LOG_ERROR("Could not find the aformat filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        aformatCtx_ = avfilter_graph_alloc_filter(graph, aformat, "aformat");
        if (!aformatCtx_) {
            PV_LOG_ERROR("Could not allocate the aformat instance.\n");
            return fail(AVERROR(ENOMEM));
        }
        const char *dstName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(dstSampleFmt));
        char aformatArgs[128];
        std::snprintf(aformatArgs, sizeof aformatArgs, "sample_fmts=%s:sample_rates=%d:channel_layouts=stereo",
                      dstName ? dstName : "", dstRate);
        if ((ret = avfilter_init_str(aformatCtx_, aformatArgs)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Could not initialize the aformat filter.\n");
            return fail(ret);
        }

        const AVFilter *abuffersink = avfilter_get_by_name("abuffersink");
        if (!abuffersink) {
            PV_LOG_ERROR("Could not find the abuffersink filter.\n");
            return fail(AVERROR_FILTER_NOT_FOUND);
        }
        abuffersinkCtx_ = avfilter_graph_alloc_filter(graph, abuffersink, "sink");
        if (!abuffersinkCtx_) {
            PV_LOG_ERROR("Could not allocate the abuffersink instance.\n");
            return fail(AVERROR(ENOMEM));
        }
        if ((ret = avfilter_init_str(abuffersinkCtx_, nullptr)) < 0) {
            PV_LOG_ERROR("Could not initialize the abuffersink instance.\n");
            return fail(ret);
        }

        if ((ret = avfilter_link(abufferCtx_, 0, volumeCtx_, 0)) < 0 ||
            (ret = avfilter_link(volumeCtx_, 0, aformatCtx_, 0)) < 0 ||
            (ret = avfilter_link(aformatCtx_, 0, abuffersinkCtx_, 0)) < 0) {
            PV_LOG_ERROR("Error connecting filters\n");
            return fail(ret);
        }
        if ((ret = avfilter_graph_config(graph, nullptr)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error configuring the filter graph\n");
            return fail(ret);
        }
    }
    stopRequested_.store(false);
    thread_ = std::make_unique<QVFFThread>([this] { outFrame(); });
    thread_->setName("audio-filter");
    if (!thread_->start()) {
        PV_LOG_ERROR("QVFFAudioFilter: thread constructor failed");
        thread_.reset();
    }
    return 0;
}

void QVFFAudioFilter::releaseGraph()
{
    avfilter_graph_free(&filterGraph_);
    abufferCtx_ = nullptr;
    volumeCtx_ = nullptr;
    aformatCtx_ = nullptr;
    abuffersinkCtx_ = nullptr;
}

void QVFFAudioFilter::stop()
{
    // Joined without the lock: the output thread takes it on every turn.
    if (thread_) {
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
    if (ret < 0) {
        av_frame_unref(frame);
        PV_LOG_ERROR("Error buffer add frame");
    }
}

AVFrame *QVFFAudioFilter::popFrame()
{
    std::lock_guard lock(lock_);
    av_frame_unref(frame_);
    if (!abuffersinkCtx_)
        return nullptr;
    AVFrame *next = av_frame_alloc();
    if (!next)
        return nullptr;
    bool got = false;
    while (av_buffersink_get_frame(abuffersinkCtx_, next) >= 0) {
        av_frame_unref(frame_);
        av_frame_move_ref(frame_, next);
        got = true;
    }
    av_frame_free(&next);
    return got ? frame_ : nullptr;
}

void QVFFAudioFilter::outFrame()
{
    AVFrame *output = av_frame_alloc();
    if (!output) {
        PV_LOG_ERROR("QVFFAudioFilter: no output frame for the output thread");
        return;
    }
    while (!stopRequested_.load()) {
        bool got = false;
        {
            std::lock_guard lock(lock_);
            av_frame_unref(output);
            got = abuffersinkCtx_ && av_buffersink_get_frame(abuffersinkCtx_, output) >= 0;
        }
        if (!got) {
            std::this_thread::sleep_for(kIdleWait);
            continue;
        }
        if (const auto receiver = delegate())
            receiver->audioFilterReveivedAFrame(this, output);
    }
    av_frame_free(&output);
}
