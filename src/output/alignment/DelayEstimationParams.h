#pragma once
// The parameter block of the audio delay estimator, the ranges of its size options and the
// dump of its main settings. Its vocabulary (names, readers) is DelayOptionTable.
//
// A default-constructed block holds the fixed values every mixer batch runs with; the three
// derived values are set by the estimator from the sample rate.

#include <cstdint>
#include <string>

namespace pravelo::alignment {

class MessageSink;

struct DelayEstimationParams {
    std::string config_file;
    int32_t delay_variance = 5;
    int32_t ovl_variance = 20;
    int32_t do_indiv_channels = 0;
    int32_t output_format = 0;
    int32_t do_compute_reference = 1;
    int32_t do_optimum_delays = 1;
    int32_t do_avoid_bad_frames = 1;
    int32_t bad_frames_ratio = 10;
    int32_t do_use_uem_file = 0;
    int32_t do_adapt_weights = 1;
    int32_t do_write_sph_files = 1;
    int32_t do_acoustic_modelling = 1; // 0 none, 1 Viterbi, 2 simple filter
    int32_t do_noise_threshold = 1;    // 1 percentage rule, anything else none
    int32_t do_output_residual = 0;
    int32_t do_signal_quality = 0;
    int32_t do_compute_skew = 0;
    int32_t do_output_overlap = 0;
    int32_t do_delays_padding = 1;
    std::string source_dir;
    std::string result_dir;
    std::string channels_file;
    std::string uem_file;
    std::string show_id;
    int32_t scroll_size = 50;   // ms
    int32_t window_size = 100;  // ms
    int32_t window_samples = 0; // derived: samples per ms x window_size
    float min_xcorr = 0.1f;
    int32_t delays_margin = 50; // ms
    int32_t margin_samples = 0; // derived: samples per ms x delays_margin
    int32_t extra_delays_padding = 10;
    int32_t skew_margin = 1000;
    int32_t print_level = 0;
    uint32_t nbest_amount = 4;
    int32_t reference_channel = 0;
    int32_t print_features = 0;
    float trans_weight_nbest = 25.0f;
    float trans_weight_multi = 25.0f;
    float noise_percent = 10.0f;
    int32_t output_second_wav = 0;
    float ref_adapt_ratio = 0.05f;
};

// The ranges of the options that size the estimator's buffers, in the options' own units.
// A window, scroll or lag range of zero analyses nothing, so each starts at 1 ms.
// One second is the longest window the engine itself uses (the reference selection's), and
// at the highest sample rate it still fits the window buffer.
constexpr int32_t kMaxWindowSizeMs = 1000;
// A scroll beyond the longest window would skip samples between windows; the shifted copies
// of the aligned sum hold 2 x (window + scroll) samples.
constexpr int32_t kMaxScrollSizeMs = 1000;
// +-1 s of lag is some 340 m of sound path, far beyond any room (30 ms is about 11 m); the
// parameter check bounds it further by the window's correlation.
constexpr int32_t kMaxDelaysMarginMs = 1000;
constexpr uint32_t kMaxNbestAmount = 64;

// True when window_size, scroll_size, delays_margin and nbest_amount lie in their ranges;
// otherwise false, with a log line naming the first option out of range and its value.
bool sizeOptionsInRange(const DelayEstimationParams &params);

// Writes the main settings through the sink at level 1.
void dumpSettings(const DelayEstimationParams &params, const MessageSink &sink);

} // namespace pravelo::alignment
