/*
 * Runs addFilter against one shared graph and checks both the filters it adds and the step it
 * names when it refuses. The cases build on each other: every success must raise the graph's
 * filter count by one and every refusal must leave it unchanged, so their order matters.
 */
#include "media/ffmpeg/Filters.h"

#include "media/ffmpeg/AVPtr.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/error.h>
}

using namespace pravelo::media;

using pravelo::media::addFilter;
using pravelo::media::FilterStep;

TEST(Filters, AddsNamedInstancesAndSaysWhichStepRefused)
{
    pravelo::media::FilterGraphPtr graph(avfilter_graph_alloc());
    ASSERT_TRUE(graph);
    struct Case {
        const char *name;
        const char *instance;
        const char *args;
        FilterStep failedStep;
        int error; // 0: any negative code
    };
    // An unknown filter name fails at Find, before any instance exists; arguments the filter
    // cannot use fail at Initialise. Null and empty arguments are both accepted by the sinks,
    // which need none.
    const Case cases[] = {
        {"abuffer", "src", "channel_layout=mono:sample_fmt=fltp:sample_rate=48000", FilterStep::None, 0},
        {"volume", "gain", "volume=+1.50", FilterStep::None, 0},
        {"abuffersink", "sink", nullptr, FilterStep::None, 0},
        {"buffersink", "video-sink", "", FilterStep::None, 0},
        {"no-such-filter", "x", nullptr, FilterStep::Find, AVERROR_FILTER_NOT_FOUND},
        {"aformat", "bad", "sample_fmts=not-a-format", FilterStep::Initialise, 0},
        {"abuffer", "no-format", "sample_rate=48000", FilterStep::Initialise, 0},
    };
    unsigned added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instance);
        const pravelo::media::AddedFilter result = addFilter(graph.get(), c.name, c.instance, c.args);
        EXPECT_EQ(result.failedStep, c.failedStep);
        if (c.failedStep == FilterStep::None) {
            ASSERT_TRUE(result);
            EXPECT_EQ(result.error, 0);
            EXPECT_STREQ(result.filter->name, c.instance);
            EXPECT_STREQ(result.filter->filter->name, c.name);
            ++added;
        } else {
            EXPECT_FALSE(result);
            if (c.error != 0)
                EXPECT_EQ(result.error, c.error);
            else
                EXPECT_LT(result.error, 0);
        }
        // A refused instance does not stay in the graph.
        EXPECT_EQ(graph->nb_filters, added);
    }
    // FFmpeg appends filters in the order they are added, so the second success, "gain", sits at
    // index 1 and can be found by its instance name.
    EXPECT_EQ(avfilter_graph_get_filter(graph.get(), "gain"), graph->filters[1]);

    // The filter name is valid here, so the lookup passes and the missing graph is reported as an
    // Allocate failure.
    const pravelo::media::AddedFilter noGraph = addFilter(nullptr, "volume", "v", nullptr);
    EXPECT_FALSE(noGraph);
    EXPECT_EQ(noGraph.failedStep, FilterStep::Allocate);
}
