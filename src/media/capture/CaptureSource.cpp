/*
 * Opens capture inputs through FFmpeg, with a second attempt for cameras that reject the asked
 * pixel format. The format lookup comes first, then a local helper builds, configures and opens a
 * fresh context per attempt and reports its error code. That code helps decide whether to retry
 * and is logged when nothing opened.
 */
#include "media/capture/CaptureSource.h"

#include "platform/Log.h"
#include "media/ffmpeg/MediaReports.h"

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace pravelo::media {

void registerCaptureDevices()
{
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

AVFormatContext *openCaptureInput(const char *caller, const std::string &formatName, const std::string &url,
                                  const CaptureOptions &options, AVIOInterruptCB interrupt, int64_t probeSizeBytes)
{
    registerCaptureDevices();
    const AVInputFormat *format = av_find_input_format(formatName.c_str());
    if (!format) {
        PV_LOG_ERROR("{}: no input format \"{}\"", caller, formatName);
        return nullptr;
    }
    // Each attempt needs its own context, since a failed avformat_open_input has already freed the
    // one it was given.
    auto open = [&](const CaptureOptions &openOptions, int &ret) -> AVFormatContext * {
        AVFormatContext *context = avformat_alloc_context();
        if (!context) {
            ret = AVERROR(ENOMEM);
            return nullptr;
        }
        if (probeSizeBytes > 0)
            context->probesize = probeSizeBytes;
        context->interrupt_callback = interrupt;
        context->flags |= AVFMT_FLAG_NONBLOCK;
        AVDictionary *dictionary = nullptr;
        for (const auto &[key, value] : openOptions)
            av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
        // On failure FFmpeg frees the context and clears the pointer.
        ret = avformat_open_input(&context, url.c_str(), format, &dictionary);
        // FFmpeg leaves the options it did not use in the dictionary, which still belongs to this
        // function whether or not the open succeeded.
        av_dict_free(&dictionary);
        return ret < 0 ? nullptr : context;
    };

    int ret = 0;
    AVFormatContext *context = open(options, ret);
    // A V4L2 camera that cannot deliver the asked pixel format is opened in its own: the decoder
    // side converts whatever arrives, so only the format request is given up.
    if (!context && formatName == "v4l2" && ret != AVERROR_EXIT) {
        // AVERROR_EXIT, excluded above, means the interrupt callback ended the first attempt, so
        // that one is not repeated.
        CaptureOptions withoutFormat;
        for (const auto &option : options)
            if (option.first != "pixel_format" && option.first != "input_format")
                withoutFormat.insert(option);
        // Equal sizes mean no format was asked for, and a second attempt would only repeat the
        // first.
        if (withoutFormat.size() != options.size()) {
            PV_LOG_WARN("{}: \"{}\" refused the asked pixel format ({}); opening it with its own", caller, url,
                        errorDescription(ret));
            context = open(withoutFormat, ret);
        }
    }
    if (!context) {
        PV_LOG_ERROR("{}: cannot open {} \"{}\": {} ({})", caller, formatName, url, errorDescription(ret), ret);
        return nullptr;
    }
    return context;
}

} // namespace pravelo::media
