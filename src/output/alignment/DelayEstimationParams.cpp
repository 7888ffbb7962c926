/*
 * Checks the four options that determine the estimator's buffer sizes against their limits, and
 * prints the main settings as text. The check only reads the block and reports through its result
 * and the log, so a caller has to stop on false before it allocates anything from these values.
 */
#include "output/alignment/DelayEstimationParams.h"

#include "output/alignment/MessageSink.h"
#include "platform/Log.h"

#include <cstdint>

namespace pravelo::alignment {

bool sizeOptionsInRange(const DelayEstimationParams &params)
{
    struct Range {
        const char *name;
        // 64-bit fields hold both the int32_t options and the uint32_t nbest_amount without a
        // change of value, so one signed comparison serves the whole table.
        int64_t value;
        int64_t min;
        int64_t max;
    };
    const Range ranges[] = {
        {"window_size", params.window_size, 1, kMaxWindowSizeMs},
        {"scroll_size", params.scroll_size, 1, kMaxScrollSizeMs},
        {"delays_margin", params.delays_margin, 1, kMaxDelaysMarginMs},
        {"nbest_amount", params.nbest_amount, 1, kMaxNbestAmount},
    };
    for (const Range &range : ranges) {
        // Both ends are inclusive: a window_size of 1000 passes, 0 or 1001 fails. The loop stops
        // at the first failure, so a second bad option is not logged.
        if (range.value < range.min || range.value > range.max) {
            PV_LOG_ERROR("DelayEstimationParams: {} = {} outside {} .. {}", range.name, range.value, range.min,
                         range.max);
            return false;
        }
    }
    return true;
}

void dumpSettings(const DelayEstimationParams &params, const MessageSink &sink)
{
    sink.message(1, "Parameters settings(some of them):\n Mandatory parameters:\n");
    sink.message(1, "  scroll_size: %d\n", params.scroll_size);
    sink.message(1, "  window_size: %d\n", params.window_size);
    sink.message(1, "  source_dir: %s\n", params.source_dir.c_str());
    sink.message(1, "  show_id: %s\n", params.show_id.c_str());
    sink.message(1, "  result_dir: %s\n", params.result_dir.c_str());
    sink.message(1, "  channels_file: %s\n", params.channels_file.c_str());
    sink.message(1, " Optional parameters:\n");
    sink.message(1, "  uem_file: %s\n", params.uem_file.c_str());
    sink.message(1, "  delay_variance: %d\n", params.delay_variance);
    sink.message(1, "  ovl_variance: %d\n", params.ovl_variance);
    sink.message(1, "  do_optimum delays: %d\n", params.do_optimum_delays);
    sink.message(1, "  do_indiv_channels: %d\n", params.do_indiv_channels);
    sink.message(1, "  output_format: %d\n", params.output_format);
    sink.message(1, "  do_xcorr_reference: %d\n", params.do_compute_reference);
    // The option is unsigned while %d reads an int, hence the cast.
    sink.message(1, "  nbest_amount: %d\n", static_cast<int>(params.nbest_amount));
    sink.message(1, "  reference_channel: %d\n", params.reference_channel);
    sink.message(1, "  Transition nbest probability: %f\n", static_cast<double>(params.trans_weight_nbest));
    sink.message(1, "  Percentage of noisy xcorr values: %f\n", static_cast<double>(params.noise_percent));
}

} // namespace pravelo::alignment
