#pragma once
// Upload buffers reused while the pictures keep their size and layout, so a pane that shows
// 30 frames a second allocates nothing per frame. A buffer handed out goes back into the pool
// when its last holder (the view, on the GUI thread) lets it go; the pool may die first.
// Thread-safe: the converting thread takes, any thread returns.

#include "media/picture/FFTConvertUtil.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pravelo::output {

class PixelBufferPool : public std::enable_shared_from_this<PixelBufferPool> {
public:
    static constexpr std::size_t kMaxFree = 4;

    static std::shared_ptr<PixelBufferPool> create(media::PixelUploadFormat format, int width, int height);

    bool matches(media::PixelUploadFormat format, int width, int height) const;
    // The storage of a returned buffer, or none (the caller then allocates).
    std::optional<media::PixelBuffer> take();
    // Shares `buffer`; its storage comes back here when the last holder lets it go.
    std::shared_ptr<const media::PixelBuffer> share(media::PixelBuffer buffer);

    std::size_t freeCount() const;

private:
    PixelBufferPool(media::PixelUploadFormat format, int width, int height);
    void giveBack(media::PixelBuffer *buffer);

    const media::PixelUploadFormat format_;
    const int width_;
    const int height_;
    mutable std::mutex mutex_;
    std::vector<media::PixelBuffer> free_; // guarded by mutex_
};

} // namespace pravelo::output
