#pragma once
// Translation between FFmpeg's pixel and sample formats and the renderer's own format
// numbers (pixel formats 0-19, sample formats 0-5), plus a few name and size look-ups.
// All functions take plain ints so the renderer need not include FFmpeg's headers.

struct AVFrame;

namespace pravelo::media {

// FFmpeg's name of a pixel / sample format; "none" for -1 or any value FFmpeg does not
// know, so the result can always go into a log line.
const char *avPixelFormatName(int format);
const char *avSampleFormatName(int format);

// Renderer pixel format -> FFmpeg pixel format. 0 and 19 mean "none" (-1); any index
// outside 0-19 gives YUV420P (0).
int MRPixelFormat2AV(int index);
// FFmpeg pixel format -> renderer pixel format. A format without a renderer number,
// -1 included, gives 0 ("none").
int AVPixelFormat2MR(int format);

// Renderer sample format -> FFmpeg sample format. 0 and 5 mean "none" (-1); any index
// outside 0-5 gives S16 (1).
int MRSampleFormat2AV(int index);
// FFmpeg sample format -> renderer sample format; a format without a number gives 0.
int AVSampleFormat2MR(int format);

// Byte size of one plane of an audio frame (all channels for interleaved formats, one
// channel for planar ones), without padding. Negative FFmpeg error for an unusable frame.
int audioPlaneSize(const AVFrame *frame);

} // namespace pravelo::media
