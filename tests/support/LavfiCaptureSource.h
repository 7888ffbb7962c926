#pragma once
// FFmpeg's generated sources standing in for a camera's picture and sound inputs.

#include "media/capture/CaptureSource.h"

#include <string>

using namespace pravelo::media;

inline pravelo::media::CaptureSource lavfi(const std::string &video, const std::string &audio = {})
{
    pravelo::media::CaptureSource source;
    source.videoFormat = "lavfi";
    source.videoUrl = video;
    source.audioFormat = "lavfi";
    source.audioUrl = audio;
    return source;
}
