#pragma once
// Holder of a playout clock: one thread sets it, others read it. The clock is exactly the last
// value set; nothing extrapolates it from wall-clock time.

#include <atomic>

namespace pravelo::media {

class QVFFSyncClock {
public:
    void setClock(double ptsSeconds) { ptsSeconds_.store(ptsSeconds); }
    double getClock() const { return ptsSeconds_.load(); }

    bool eof() const { return eof_.load(); }
    void setEof(bool eof) { eof_.store(eof); }

private:
    std::atomic<bool> eof_{false};
    std::atomic<double> ptsSeconds_{0.0};
};

} // namespace pravelo::media
