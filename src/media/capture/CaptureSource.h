#pragma once
// Where a local camera's picture and sound come from. On Linux a USB camera is two devices: its
// video node, read through FFmpeg's "v4l2" input, and its microphone, a sound card read through
// "alsa" (or "pulse"). The capture classes take both as an input format name and a URL, so that
// tests can put FFmpeg's "lavfi" generators in place of the devices.
//
// Threads: the helpers may be called from any thread.

#include <map>
#include <string>

extern "C" {
#include <libavformat/avio.h>
}

struct AVFormatContext;

namespace pravelo::media {

// Demuxer options, name to value, as FFmpeg's option dictionary takes them.
using CaptureOptions = std::map<std::string, std::string>;

struct CaptureSource {
    std::string videoFormat = "v4l2"; // FFmpeg input format of the picture
    std::string videoUrl;             // e.g. "/dev/video0"
    std::string audioFormat = "alsa"; // FFmpeg input format of the sound
    std::string audioUrl;             // e.g. "plughw:1,0"; empty: the camera has no microphone

    bool hasVideo() const { return !videoUrl.empty(); }
    bool hasAudio() const { return !audioUrl.empty(); }
};

// Registers FFmpeg's input devices (avdevice_register_all), once per process.
void registerCaptureDevices();

// Opens one capture input: looks the format up, allocates the context, installs `interrupt`,
// sets the probe size when probeSizeBytes > 0, and opens `url` with `options`. Device reads
// are non-blocking (AVFMT_FLAG_NONBLOCK), so a reader that polls several devices or its own
// stop flag is never held by one silent device. Null, logged with `caller`, on any failure.
// Free the result with avformat_close_input.
AVFormatContext *openCaptureInput(const char *caller, const std::string &formatName, const std::string &url,
                                  const CaptureOptions &options, AVIOInterruptCB interrupt,
                                  int64_t probeSizeBytes = 0);

} // namespace pravelo::media
