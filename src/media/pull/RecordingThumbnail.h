#pragma once
// A still picture of a recording on a camera's card: the frame at a given time of the MP4 file
// that the camera serves over HTTP, turned the way the file's display matrix says and scaled down
// to fit a box, as packed RGBA.
//
// The address comes from the camera, so it is opened with what an MP4 over HTTP needs and nothing
// else: only http and https addresses are taken, FFmpeg may use only the protocols "http,https,
// tcp,tls" (so neither the address nor a redirect reaches file:, concat:, subfile: and the like),
// no redirect is followed (the camera's file is read from the camera's address or not at all),
// and only the MP4/MOV demuxer. Every blocking call gives up after the I/O time-out, or at once
// when the caller's cancel flag is set.
//
// Threads: grabRecordingThumbnail blocks the calling thread for the network reads; it keeps no
// state, so several threads may grab at once.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pravelo::media {

struct RecordingThumbnailRequest {
    std::string url;
    int64_t atUs = 1'000'000;            // the frame shown at this time (the last one if the file is shorter)
    int maxWidth = 316;                  // the turned picture fits this box, never enlarged
    int maxHeight = 192;
    int64_t ioTimeoutUs = 10'000'000;    // each blocking open, read or seek
    const std::atomic<bool> *cancel = nullptr; // when it becomes true, the grab gives up
};

struct RecordingThumbnail {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width x height pixels, 4 bytes each, rows packed
};

struct RecordingThumbnailResult {
    std::optional<RecordingThumbnail> picture;
    std::string error; // why there is no picture, readable; empty when there is one
    // The address did not open with FFmpeg's bare I/O error, which is also all it says of a
    // redirect it was told not to follow: the caller may find out which it was.
    bool redirectPossible = false;
};

RecordingThumbnailResult grabRecordingThumbnail(const RecordingThumbnailRequest &request);

// The picture size that fits width x height into maxWidth x maxHeight with its aspect kept,
// never larger than it is; each side at least 1.
struct PictureSize {
    int width = 0;
    int height = 0;
};
PictureSize fitWithin(int width, int height, int maxWidth, int maxHeight);

// The clockwise quarter turns (0-3) that show a picture upright, from a stream's display matrix
// (nine 16.16/2.30 fixed-point numbers, FFmpeg's layout); 0 without one.
int uprightQuarterTurns(const int32_t *displayMatrix);

} // namespace pravelo::media
