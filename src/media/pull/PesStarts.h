#pragma once
// Where the PES packets of an MPEG-TS input begin, seen in the bytes as the demuxer reads them.
//
// The demuxer hands a PES packet on once the next one on its stream begins (or, for one with a
// length, once it is complete): by then the first transport packet of the next one has often
// been read already. What its PES header holds (a time stamp or none, and the NAL unit its
// payload begins with) tells at once whether that next packet begins a new picture or goes on
// with the one just handed on, without waiting for the demuxer to hand it on a frame time later.
//
// Positions are byte offsets from the start of the input, as the demuxer gives them in a packet's
// `pos`: the offset of the transport packet the PES packet begins in.
//
// Threads: whoever reads the input (the probe, then the read thread); one at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pravelo::media {

class PesStarts {
public:
    static constexpr int kPacketBytes = 188;
    // Payload bytes kept of each start: enough for a start code, a NAL unit header and a slice's
    // first header bits.
    static constexpr int kLeadBytes = 16;
    // Starts kept before the stream is known; older ones are forgotten first.
    static constexpr std::size_t kMaxStarts = 4096;

    struct Start {
        int64_t pos = 0;
        int pid = 0;
        bool stamped = false; // the PES header carries a presentation time
        int64_t pts = 0;      // 90 kHz, 33 bits as sent
        std::vector<uint8_t> lead; // the first payload bytes
    };

    // The next bytes of the input, in order.
    void see(const uint8_t *data, std::size_t size);
    // From now on only the starts of this PID count; the others are forgotten.
    void follow(int pid);
    // The start at exactly `pos` of the followed PID, if it was seen.
    const Start *at(int64_t pos) const;
    // The first start of the followed PID after `pos`, if the input has been read that far.
    // Starts at or before `pos` are forgotten: positions are asked for in order.
    const Start *after(int64_t pos);
    bool empty() const { return starts_.empty(); }
    void clear();

private:
    void packet(const uint8_t *ts, int64_t pos);

    std::deque<Start> starts_;
    std::optional<int> pid_;
    std::vector<uint8_t> partial_; // a transport packet cut by the end of a read
    int64_t offset_ = 0;           // of the next byte seen
    bool synced_ = false;
};

} // namespace pravelo::media
