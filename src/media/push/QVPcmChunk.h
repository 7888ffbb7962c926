#pragma once
// One AAC frame of input sound as the encoder's worker takes it: 1024 interleaved 16-bit stereo
// samples (4096 bytes), copied from the bytes given.

#include <cstdint>
#include <optional>
#include <vector>

namespace pravelo::media {

struct QVPcmChunk {
    QVPcmChunk(const uint8_t *bytes, int32_t byteCount) : data(bytes, bytes + byteCount), size(byteCount) {}
    std::vector<uint8_t> data;
    int32_t size = 0;
    // The camera's time of the first sample, in seconds, when the sound came with time stamps.
    std::optional<double> sourceSeconds;
};

} // namespace pravelo::media
