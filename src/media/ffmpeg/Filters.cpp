/*
 * Adds one filter to a graph by lookup, allocation and initialisation, stopping at the first step
 * that fails and recording that step with an error code.
 */
#include "media/ffmpeg/Filters.h"

#include <cstdint> // FFmpeg's headers want the constant macros of C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/error.h>
}

namespace pravelo::media {

AddedFilter addFilter(AVFilterGraph *graph, const char *name, const char *instance, const char *args)
{
    AddedFilter added;
    const AVFilter *filter = avfilter_get_by_name(name);
    if (!filter) {
        added.failedStep = FilterStep::Find;
        added.error = AVERROR_FILTER_NOT_FOUND;
        return added;
    }
    // A null graph is reported like a failed allocation, as Allocate with ENOMEM.
    AVFilterContext *context = graph ? avfilter_graph_alloc_filter(graph, filter, instance) : nullptr;
    if (!context) {
        added.failedStep = FilterStep::Allocate;
        added.error = AVERROR(ENOMEM);
        return added;
    }
    const int ret = avfilter_init_str(context, args && *args ? args : nullptr);
    if (ret < 0) {
        // avfilter_free also detaches the instance from its graph, so the caller can go on using
        // the graph.
        avfilter_free(context);
        added.failedStep = FilterStep::Initialise;
        added.error = ret;
        return added;
    }
    added.filter = context;
    return added;
}

} // namespace pravelo::media
