/*
 * Scans raw transport stream bytes for packets in which a PES packet begins and queues a record of
 * each such start, in input order. Reads of arbitrary size go in through see, which cuts them into
 * whole packets and passes those with a sync byte to packet; the lookups then search or trim the
 * queue by position. offset_ counts consumed whole packets and skipped bytes, so bytes waiting in
 * partial_ are not yet in it.
 */
#include "media/pull/PesStarts.h"

#include <algorithm>

namespace pravelo::media {

namespace {

constexpr uint8_t kSync = 0x47;

int64_t ptsOf(const uint8_t *p)
{
    // Gathers the 33 bits from between the marker bits. For the bytes 21 00 05 BF 21 (hex) the
    // terms are 0, 0, 65536, 24448 and 16, which make 90000, one second.
    return (int64_t{p[0] & 0x0E} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xFE} << 14) |
           (int64_t{p[3]} << 7) | (int64_t{p[4]} >> 1);
}

} // namespace

void PesStarts::see(const uint8_t *data, std::size_t size)
{
    while (size > 0) {
        if (!synced_ && partial_.empty()) {
            // Out of step: the next sync byte is taken as a packet's first.
            const uint8_t *sync = std::find(data, data + size, kSync);
            offset_ += sync - data;
            size -= static_cast<std::size_t>(sync - data);
            data = sync;
            if (size == 0)
                return;
        }
        // A whole packet is read in place while nothing is pending; only one cut by the end of a
        // read is copied into partial_.
        if (partial_.empty() && size >= kPacketBytes) {
            synced_ = data[0] == kSync;
            if (synced_)
                packet(data, offset_);
            data += kPacketBytes;
            size -= kPacketBytes;
            offset_ += kPacketBytes;
            continue;
        }
        const std::size_t take = std::min(size, kPacketBytes - partial_.size());
        partial_.insert(partial_.end(), data, data + take);
        data += take;
        size -= take;
        if (partial_.size() == kPacketBytes) {
            synced_ = partial_[0] == kSync;
            if (synced_)
                packet(partial_.data(), offset_);
            offset_ += kPacketBytes;
            partial_.clear();
        }
    }
}

void PesStarts::packet(const uint8_t *ts, int64_t pos)
{
    const bool unitStart = (ts[1] & 0x40) != 0;
    const int pid = ((ts[1] & 0x1F) << 8) | ts[2];
    if (!unitStart || (pid_ && pid != *pid_))
        return;
    const int control = (ts[3] >> 4) & 0x3;
    if ((control & 0x1) == 0)
        return; // no payload
    int at = 4;
    if (control & 0x2)
        at += 1 + ts[4];
    // A PES header with its optional part: start code, stream id, length, two flag bytes and the
    // length of what follows them.
    const uint8_t *pes = ts + at;
    const int bytes = kPacketBytes - at;
    // A long adaptation field can leave bytes negative. The signed length test comes first, so pes
    // is not read then.
    if (bytes < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[6] & 0xC0) != 0x80)
        return;
    Start start;
    start.pos = pos;
    start.pid = pid;
    const int headerEnd = 9 + pes[8];
    start.stamped = (pes[7] & 0x80) != 0 && bytes >= 14 && headerEnd >= 14;
    if (start.stamped)
        start.pts = ptsOf(pes + 9);
    if (headerEnd < bytes)
        start.lead.assign(pes + headerEnd, pes + std::min(bytes, headerEnd + kLeadBytes));
    if (starts_.size() >= kMaxStarts)
        starts_.pop_front();
    starts_.push_back(std::move(start));
}

void PesStarts::follow(int pid)
{
    pid_ = pid;
    std::erase_if(starts_, [pid](const Start &start) { return start.pid != pid; });
}

const PesStarts::Start *PesStarts::at(int64_t pos) const
{
    for (const Start &start : starts_)
        if (start.pos == pos)
            return &start;
    return nullptr;
}

const PesStarts::Start *PesStarts::after(int64_t pos)
{
    // A pointer handed out earlier dies with its start, which this trim, follow, clear or the
    // eviction in packet may remove.
    while (!starts_.empty() && starts_.front().pos <= pos)
        starts_.pop_front();
    return starts_.empty() ? nullptr : &starts_.front();
}

void PesStarts::clear()
{
    starts_.clear();
    pid_.reset();
    partial_.clear();
    offset_ = 0;
    synced_ = false;
}

} // namespace pravelo::media
