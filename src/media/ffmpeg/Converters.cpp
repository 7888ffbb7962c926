/*
 * Builds swresample and swscale contexts from plain descriptions of both sides and hands them out
 * in owning handles. A resampler goes through layout resolution, option setting and swr_init, with
 * one return code carrying the first failure past the remaining steps. A scaler reports failure
 * only as an empty handle.
 */
#include "media/ffmpeg/Converters.h"

extern "C" {
#include <libavutil/error.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace pravelo::media {

namespace {

// The layout a side describes; the caller uninitialises it.
int layoutOf(const SoundFormat &side, AVChannelLayout &layout)
{
    // An unspecified order has a count but no speaker positions, so only its count is used, to
    // pick a default layout below.
    if (side.layout && side.layout->nb_channels > 0 && side.layout->order != AV_CHANNEL_ORDER_UNSPEC)
        return av_channel_layout_copy(&layout, side.layout);
    // The layout's own count wins: an unspecified layout of 6 with channels = 2 gives 6.
    const int channels = side.layout && side.layout->nb_channels > 0 ? side.layout->nb_channels : side.channels;
    if (channels <= 0)
        return AVERROR(EINVAL);
    av_channel_layout_default(&layout, channels);
    return 0;
}

} // namespace

MadeResampler makeResampler(const SoundFormat &from, const SoundFormat &to)
{
    MadeResampler made;
    // Set before the layouts are resolved, so a refused layout is reported under this name too.
    made.failedCall = "swr_alloc_set_opts2";
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    int ret = layoutOf(from, inLayout);
    if (ret >= 0)
        ret = layoutOf(to, outLayout);
    SwrContext *context = nullptr;
    if (ret >= 0)
        ret = swr_alloc_set_opts2(&context, &outLayout, to.format, to.rateHz, &inLayout, from.format, from.rateHz, 0,
                                  nullptr);
    // swr_alloc_set_opts2 has made its own copies by now. Both layouts start zeroed, so this also
    // holds when a step above was skipped.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Owned before the checks, so a context that swr_init refuses is released on the early return.
    SwrContextPtr owned(context);
    if (ret >= 0 && !owned)
        ret = AVERROR(ENOMEM);
    if (ret >= 0) {
        made.failedCall = "swr_init";
        ret = swr_init(owned.get());
    }
    if (ret < 0) {
        made.error = ret;
        return made;
    }
    made.resampler = std::move(owned);
    made.failedCall = nullptr;
    return made;
}

SwsContextPtr makeScaler(const PictureFormat &from, const PictureFormat &to, int flags)
{
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0)
        return {};
    // Asked first: swscale does not fail cleanly on every format it does not know.
    if (sws_isSupportedInput(from.format) <= 0 || sws_isSupportedOutput(to.format) <= 0)
        return {};
    return SwsContextPtr(sws_getContext(from.width, from.height, from.format, to.width, to.height,
                                                    to.format, flags, nullptr, nullptr, nullptr));
}

} // namespace pravelo::media
