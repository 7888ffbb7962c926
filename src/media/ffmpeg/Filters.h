#pragma once
// The one place that adds a filter to an FFmpeg filter graph: it looks the filter up by name,
// makes an instance of it in the graph and initialises it from an option text. It logs nothing:
// the caller knows what its graph is for and reports a failed step in its own words.
//
// Threads: any; one graph is built by one thread at a time.

struct AVFilterContext;
struct AVFilterGraph;

namespace pravelo::media {

enum class FilterStep {
    None,       // added
    Find,       // no filter of that name in this FFmpeg
    Allocate,   // no memory for the instance
    Initialise, // the filter refused its options
};

struct AddedFilter {
    AVFilterContext *filter = nullptr; // owned by the graph; null when a step failed
    FilterStep failedStep = FilterStep::None;
    int error = 0; // FFmpeg's code (AVERROR) when a step failed, else 0
    explicit operator bool() const { return filter != nullptr; }
};

// Adds an instance called `instance` of the filter called `name` to `graph`, initialised with
// `args` ("key=value:key=value"; null or empty for the filter's defaults). An instance that
// refuses its options is taken out of the graph again.
AddedFilter addFilter(AVFilterGraph *graph, const char *name, const char *instance, const char *args);

} // namespace pravelo::media
