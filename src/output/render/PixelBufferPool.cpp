/*
 * Lends out picture buffers of one format and size and gets their storage back through a shared
 * pointer's deleter. What share wraps returns to the free list on its last release, and take hands
 * it out again, the latest returned first.
 */
#include "output/render/PixelBufferPool.h"

namespace pravelo::output {

std::shared_ptr<PixelBufferPool> PixelBufferPool::create(media::PixelUploadFormat format, int width, int height)
{
    return std::shared_ptr<PixelBufferPool>(new PixelBufferPool(format, width, height));
}

PixelBufferPool::PixelBufferPool(media::PixelUploadFormat format, int width, int height)
    : format_(format), width_(width), height_(height)
{
}

bool PixelBufferPool::matches(media::PixelUploadFormat format, int width, int height) const
{
    return format == format_ && width == width_ && height == height_;
}

std::optional<media::PixelBuffer> PixelBufferPool::take()
{
    std::lock_guard lock(mutex_);
    if (free_.empty())
        return std::nullopt;
    media::PixelBuffer buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
}

std::shared_ptr<const media::PixelBuffer> PixelBufferPool::share(media::PixelBuffer buffer)
{
    // Weak, so that pictures still held elsewhere do not keep the pool alive. weak_from_this gives
    // a usable pointer only because create puts the pool in a shared_ptr.
    std::weak_ptr<PixelBufferPool> pool = weak_from_this();
    return std::shared_ptr<const media::PixelBuffer>(new media::PixelBuffer(std::move(buffer)),
                                                     [pool](const media::PixelBuffer *released) {
                                                         auto *owned = const_cast<media::PixelBuffer *>(released);
                                                         if (auto alive = pool.lock())
                                                             alive->giveBack(owned);
                                                         delete owned;
                                                     });
}

void PixelBufferPool::giveBack(media::PixelBuffer *buffer)
{
    // The compared fields are const, so this needs no lock. A buffer of another shape is not kept,
    // and the deleter frees it with its storage.
    if (!matches(buffer->format, buffer->width, buffer->height))
        return;
    std::lock_guard lock(mutex_);
    if (free_.size() < kMaxFree)
        free_.push_back(std::move(*buffer));
}

std::size_t PixelBufferPool::freeCount() const
{
    std::lock_guard lock(mutex_);
    return free_.size();
}

} // namespace pravelo::output
