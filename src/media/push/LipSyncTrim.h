#pragma once
// Keeps the sound beside its pictures in an encoder that stamps both tracks by counting (pictures
// by their slots, sound by its samples): sound that has arrived but sits beyond the pictures that
// have arrived is delay, and a count keeps delay for good. Sound that came in a heap (what waited
// upstream before the first picture, or a late stretch that then caught up) would leave every
// later word that much after the mouth that said it.
//
// The hub never lets sound go before the picture of its moment, so the least lead of the arrived
// sound over the arrived pictures within a window is how late the sound runs (give or take the
// picture whose sound is still on its way); the lead above that is only the sound's batching. When
// even that least lead stays above kMaxLateSeconds for a whole window, the oldest waiting sound is
// let go by that much.
//
// Threads: the encoder's worker only (reset from the owner before the worker starts).

namespace pravelo::media {

class LipSyncTrim {
public:
    // How long the lead is watched before it counts as standing.
    static constexpr double kWindowSeconds = 0.5;
    // Sound later than this beside its picture is trimmed: about a picture and a chunk of sound,
    // well below the eighth of a second from which a viewer notices sound trailing the mouth.
    static constexpr double kMaxLateSeconds = 0.045;

    void reset();
    // The arrived sound's lead over the arrived pictures at nowSeconds (sound encoded and waiting,
    // less picture slots taken and pictures waiting), in seconds. Returns how many seconds of the
    // oldest waiting sound to let go now; 0 while the sound keeps up with its pictures.
    double observe(double leadSeconds, double nowSeconds);

private:
    bool watching_ = false;
    double windowStartSeconds_ = 0.0;
    double leastLeadSeconds_ = 0.0;
};

} // namespace pravelo::media
