#pragma once
// A small MPEG-TS writer for one H.264 video stream, whose pictures it can cut over several PES
// packets the way some cameras do (ffmpeg's muxer never does): in pieces of a fixed size, one PES
// packet per NAL unit, or one per slice (the parameter sets and delimiter with the first), the
// continuations with or without the picture's time stamp, from the first picture or only from a
// given time on. PES packets have a length, or none (0, as cameras mostly send video); PAT and
// PMT come once, at the start.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/crc.h>
}

namespace pravelo::test {

struct Picture {
    std::vector<uint8_t> bytes; // Annex B
    int64_t pts90k = 0;
};

struct Cut {
    int pieceBytes = 0;         // > 0: pieces of at most this many bytes
    bool perNalUnit = false;    // one PES packet for each NAL unit
    bool stampPieces = false;   // the picture's time on every piece, not only on the first
    bool perSlice = false;      // one PES packet for each slice
    int64_t fromPts90k = 0;     // pictures before this time go whole
    bool unbounded = false;     // PES packets without a length
};

class PesPacketiser {
public:
    static constexpr int kVideoPid = 0x100;
    static constexpr int kPmtPid = 0x1000;

    explicit PesPacketiser(Cut cut) : cut_(cut) { writeTables(); }

    void add(const Picture &picture)
    {
        if (picture.pts90k < cut_.fromPts90k) {
            writePes(picture.bytes.data(), picture.bytes.size(), true, picture.pts90k);
            return;
        }
        for (const auto &[from, to] : pieces(picture.bytes))
            writePes(picture.bytes.data() + from, to - from, from == 0 || cut_.stampPieces, picture.pts90k);
    }
    // How many PES packets the pictures so far took.
    int pesPackets() const { return pesPackets_; }

    bool save(const std::string &path) const
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(ts_.data()), static_cast<std::streamsize>(ts_.size()));
        return static_cast<bool>(out);
    }

private:
    std::vector<std::pair<size_t, size_t>> pieces(const std::vector<uint8_t> &bytes) const
    {
        std::vector<size_t> cuts{0};
        if (cut_.perNalUnit || cut_.perSlice) {
            bool sliceSeen = false;
            for (size_t i = 3; i + 4 < bytes.size(); ++i) { // a start code's zeros go with its NAL unit
                if (bytes[i - 1] == 0 || bytes[i] != 0 || bytes[i + 1] != 0)
                    continue;
                const size_t nal = bytes[i + 2] == 1 ? i + 3 : bytes[i + 2] == 0 && bytes[i + 3] == 1 ? i + 4 : 0;
                if (nal == 0)
                    continue;
                const int type = bytes[nal] & 0x1F;
                const bool slice = type == 1 || type == 5;
                if (cut_.perNalUnit || (slice && sliceSeen))
                    cuts.push_back(i);
                sliceSeen = sliceSeen || slice;
            }
        } else if (cut_.pieceBytes > 0) {
            for (size_t at = static_cast<size_t>(cut_.pieceBytes); at < bytes.size(); at += static_cast<size_t>(cut_.pieceBytes))
                cuts.push_back(at);
        }
        cuts.push_back(bytes.size());
        std::vector<std::pair<size_t, size_t>> out;
        for (size_t i = 0; i + 1 < cuts.size(); ++i)
            out.emplace_back(cuts[i], cuts[i + 1]);
        return out;
    }

    void writePes(const uint8_t *payload, size_t size, bool stamped, int64_t pts90k)
    {
        std::vector<uint8_t> pes{0, 0, 1, 0xE0, 0, 0, 0x80, uint8_t(stamped ? 0x80 : 0x00), uint8_t(stamped ? 5 : 0)};
        if (stamped) {
            const uint64_t pts = static_cast<uint64_t>(pts90k) & ((uint64_t(1) << 33) - 1);
            pes.push_back(uint8_t(0x21 | ((pts >> 29) & 0x0E)));
            pes.push_back(uint8_t(pts >> 22));
            pes.push_back(uint8_t(0x01 | ((pts >> 14) & 0xFE)));
            pes.push_back(uint8_t(pts >> 7));
            pes.push_back(uint8_t(0x01 | ((pts << 1) & 0xFE)));
        }
        const size_t length = cut_.unbounded ? 0 : pes.size() - 6 + size;
        pes[4] = uint8_t(length >> 8);
        pes[5] = uint8_t(length);
        pes.insert(pes.end(), payload, payload + size);
        writePayload(kVideoPid, pes, videoCounter_);
        ++pesPackets_;
    }

    // A payload over as many transport packets as it takes, the last one filled up with stuffing.
    void writePayload(int pid, const std::vector<uint8_t> &payload, uint8_t &counter)
    {
        size_t at = 0;
        bool first = true;
        while (at < payload.size()) {
            const size_t room = 184, left = payload.size() - at, take = left < room ? left : room;
            const size_t stuffing = room - take;
            ts_.push_back(0x47);
            ts_.push_back(uint8_t((first ? 0x40 : 0x00) | ((pid >> 8) & 0x1F)));
            ts_.push_back(uint8_t(pid));
            ts_.push_back(uint8_t((stuffing ? 0x30 : 0x10) | (counter++ & 0x0F)));
            if (stuffing) {
                ts_.push_back(uint8_t(stuffing - 1)); // adaptation_field_length
                if (stuffing > 1) {
                    ts_.push_back(0x00); // no flags
                    ts_.insert(ts_.end(), stuffing - 2, 0xFF);
                }
            }
            ts_.insert(ts_.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                       payload.begin() + static_cast<std::ptrdiff_t>(at + take));
            at += take;
            first = false;
        }
    }

    void writeSection(int pid, std::vector<uint8_t> section, uint8_t &counter)
    {
        // MPEG-2's CRC, which FFmpeg's table gives with its bytes in the opposite order
        const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE), UINT32_MAX, section.data(), section.size());
        for (int shift = 0; shift < 32; shift += 8)
            section.push_back(uint8_t(crc >> shift));
        section.insert(section.begin(), 0x00); // pointer field
        writePayload(pid, section, counter);
    }

    void writeTables()
    {
        // program 1 -> PMT
        writeSection(0, {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, uint8_t(0xE0 | (kPmtPid >> 8)),
                         uint8_t(kPmtPid)},
                     patCounter_);
        // H.264 on kVideoPid, which also carries the clock
        writeSection(kPmtPid, {0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00, uint8_t(0xE0 | (kVideoPid >> 8)),
                               uint8_t(kVideoPid), 0xF0, 0x00, 0x1B, uint8_t(0xE0 | (kVideoPid >> 8)),
                               uint8_t(kVideoPid), 0xF0, 0x00},
                     pmtCounter_);
    }

    Cut cut_;
    std::vector<uint8_t> ts_;
    uint8_t patCounter_ = 0, pmtCounter_ = 0, videoCounter_ = 0;
    int pesPackets_ = 0;
};

} // namespace pravelo::test
