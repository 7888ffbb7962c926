/*
 * Opens a capture input through FFmpeg and hands the caller an open context whose streams have not
 * been probed yet. Every open first makes sure the device formats are registered, then resolves
 * the format name, prepares a context and tries it once. A failure is logged with the caller's
 * name and gives null, with nothing left for the caller to free.
 */
#include "CaptureSource.h"

#include "Log.h"
#include "MediaReports.h"

#include <mutex>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace qv::ffmpeg {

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
    // Allocated here rather than by avformat_open_input, because the probe size, interrupt
    // callback and non-blocking flag must be in place before the open does its first I/O.
    AVFormatContext *context = avformat_alloc_context();
    if (!context) {
        PV_LOG_ERROR("{}: avformat_alloc_context failed", caller);
        return nullptr;
    }
    if (probeSizeBytes > 0)
        context->probesize = probeSizeBytes;
    context->interrupt_callback = interrupt;
    context->flags |= AVFMT_FLAG_NONBLOCK;

    AVDictionary *dictionary = nullptr;
    for (const auto &[key, value] : options)
        av_dict_set(&dictionary, key.c_str(), value.c_str(), 0);
    // On failure FFmpeg frees the context and clears the pointer.
    const int ret = avformat_open_input(&context, url.c_str(), format, &dictionary);
    av_dict_free(&dictionary);
    if (ret < 0) {
        PV_LOG_ERROR("{}: cannot open {} \"{}\": {} ({})", caller, formatName, url, errorDescription(ret), ret);
        return nullptr;
    }
    return context;
}

} // namespace qv::ffmpeg
