#pragma once
// The living strip's platforms by index, in the strip's order (Facebook, YouTube, Twitch, RTMP).

namespace pravelo::test {

inline constexpr int kStripFacebook = 0;
inline constexpr int kStripYouTube = 1;
inline constexpr int kStripTwitch = 2;
inline constexpr int kStripRtmp = 3;

} // namespace pravelo::test
