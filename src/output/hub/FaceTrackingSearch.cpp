/*
 * Looks for a face in one view of the picture per due analysis and keeps what the next one needs
 * to choose its view. search() checks the time and tracks stretches without a face, while
 * analyse() picks a window, a tile or the coarse copy and records position and movement. Windows
 * and tiles go through findIn(), which turns the detector's box back into source pixels.
 */
#include "output/hub/FaceTrackingSearch.h"

#include "media/picture/QVStreamVideoScale.h"

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace pravelo::output {

namespace {

constexpr int kViewSide = 128; // the network's input
// The tile side as a part of the picture's width (capped at its height): a face of 0.05 of the
// width fills 0.15 of a tile. And the least overlap of neighbouring tiles, as a part of the side.
constexpr double kTileWidthPart = 1.0 / 3.0;
// With a side of a third of the width the overlap is 0.083 of the width, so a face of 0.05 cut by
// one tile's edge is whole in its neighbour.
constexpr double kTileOverlap = 0.25;

struct FrameDeleter {
    void operator()(AVFrame *frame) const noexcept { av_frame_free(&frame); }
};

// `region` of the picture as 8-bit BGR at kViewSide x kViewSide; empty when it cannot be made.
cv::Mat regionBgr(const AVFrame *frame, const QRect &region)
{
    // The crop fields are set on a clone, which shares the pixels, so the caller's frame keeps its
    // full size.
    std::unique_ptr<AVFrame, FrameDeleter> part(av_frame_clone(frame));
    if (!part)
        return {};
    part->crop_left = static_cast<size_t>(region.x());
    part->crop_top = static_cast<size_t>(region.y());
    part->crop_right = static_cast<size_t>(frame->width - region.x() - region.width());
    part->crop_bottom = static_cast<size_t>(frame->height - region.y() - region.height());
    // Without the unaligned flag the left edge may be rounded for alignment, and the face would be
    // mapped back to the wrong place.
    if (av_frame_apply_cropping(part.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return {};
    return QVFaceDetectionHelper::bgrCopy(part.get(), QSize(kViewSide, kViewSide));
}

} // namespace

std::vector<QRect> FaceTrackingSearch::tiles(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const int side = std::min(height, static_cast<int>(std::lround(width * kTileWidthPart)));
    const auto starts = [side](int length) {
        // For 1920 x 1080 the side is 640: four columns at 0, 426, 853 and 1280, and two rows at 0
        // and 440.
        const int count =
            length <= side ? 1 : static_cast<int>(std::ceil((length - side) / (side * (1.0 - kTileOverlap)))) + 1;
        std::vector<int> at;
        for (int i = 0; i < count; ++i)
            at.push_back(count > 1 ? (length - side) * i / (count - 1) : 0);
        return at;
    };
    std::vector<QRect> out;
    for (const int y : starts(height))
        for (const int x : starts(width))
            out.emplace_back(x, y, side, side);
    return out;
}

QRect FaceTrackingSearch::windowAround(const QRectF &face, QSize picture)
{
    const int shortSide = std::min(picture.width(), picture.height());
    const double faceSide = std::max(face.width(), face.height());
    if (shortSide <= 0 || faceSide > kLargeFace * shortSide)
        return {};
    // A 96-pixel face in 1920 x 1080 gets a 576-pixel window. The cap at the short side keeps the
    // upper bounds of the clamps below from going negative.
    const int side = std::min(shortSide, std::max(kMinWindow, static_cast<int>(std::lround(kWindowFaces * faceSide))));
    const QPointF centre = face.center();
    const int x = std::clamp(static_cast<int>(std::lround(centre.x() - side / 2.0)), 0, picture.width() - side);
    const int y = std::clamp(static_cast<int>(std::lround(centre.y() - side / 2.0)), 0, picture.height() - side);
    return {x, y, side, side};
}

QRectF FaceTrackingSearch::findIn(const AVFrame *frame, const QRect &region)
{
    // A region reaching outside the picture would give negative crop amounts, which wrap to huge
    // values as size_t.
    if (!frame || region.isEmpty() || !QRect(0, 0, frame->width, frame->height).contains(region))
        return {};
    cv::Mat view = regionBgr(frame, region);
    if (view.empty())
        return {};
    const auto box = QVFaceDetectionHelper::bestFaceIn(view);
    if (!box)
        return {};
    const double sx = region.width() / double(kViewSide);
    const double sy = region.height() / double(kViewSide);
    return {region.x() + box->x * sx, region.y() + box->y * sy, box->width * sx, box->height * sy};
}

QPointF FaceTrackingSearch::expectedMove(std::optional<int64_t> pts) const
{
    // Time stamps that stand still or go back (another time line) say nothing: one step, as
    // between analyses of pictures without them.
    if (stepTicks_ <= 0 || !pts || !lastPts_ || *pts <= *lastPts_)
        return step_;
    // After a step of 10 pixels over 4 ticks, a picture 12 ticks later is expected 30 pixels on.
    return step_ * std::min(kMaxAhead, static_cast<double>(*pts - *lastPts_) / static_cast<double>(stepTicks_));
}

QRectF FaceTrackingSearch::analyse(const AVFrame *frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return {};
    const QSize picture(frame->width, frame->height);
    const std::optional<int64_t> pts = frame->pts != AV_NOPTS_VALUE ? std::optional(frame->pts) : std::nullopt;
    QRectF face;
    if (last_) {
        // Where the face would be if it goes on as it went between the last two analyses.
        const QRect window = windowAround(last_->translated(expectedMove(pts)), picture);
        face = window.isEmpty() ? coarse_.faceDectectWithFrame(frame) : findIn(frame, window);
    } else if (sweep_++ % kCoarseEvery == 0) {
        face = coarse_.faceDectectWithFrame(frame);
    } else {
        // Coarse, tile, tile, and again: eight tiles take twelve analyses. The modulo uses the
        // current count, so the index stays in range when the picture size changes.
        const std::vector<QRect> all = tiles(picture.width(), picture.height());
        face = findIn(frame, all[nextTile_++ % all.size()]);
    }
    if (face.isEmpty()) {
        last_.reset();
        step_ = {};
        lastPts_.reset();
        stepTicks_ = 0;
    } else {
        // The step and its ticks must be taken before last_ and lastPts_ are overwritten; a face
        // just found again starts with no movement.
        step_ = last_ ? face.center() - last_->center() : QPointF();
        stepTicks_ = last_ && pts && lastPts_ && *pts > *lastPts_ ? *pts - *lastPts_ : 0;
        last_ = face;
        lastPts_ = pts;
        sweep_ = 0;
        nextTile_ = 0;
    }
    return face;
}

FaceTrackingSearch::Outcome FaceTrackingSearch::search(const AVFrame *frame, Clock::time_point now)
{
    Outcome outcome;
    if (lastAnalysis_ && now - *lastAnalysis_ < kAnalysisInterval)
        return outcome;
    // The first analysis counts as a sighting, so a search that starts without a face also waits
    // the full kMissingAfter.
    if (!lastFound_)
        lastFound_ = now;
    lastAnalysis_ = now;
    outcome.analysed = true;
    outcome.face = analyse(frame);
    if (!outcome.face.isEmpty()) {
        lastFound_ = now;
        if (missing_) {
            missing_ = false;
            outcome.missing = false;
        }
    } else if (!missing_ && now - *lastFound_ >= kMissingAfter) {
        // With analyses exactly 130 ms apart and no face from the start, this is reached at 2080
        // ms.
        missing_ = true;
        outcome.missing = true;
    }
    return outcome;
}

bool FaceTrackingSearch::reset()
{
    // Read before the assignment below wipes it, along with lastAnalysis_, so the next search is
    // due at once.
    const bool wasMissing = missing_;
    *this = FaceTrackingSearch();
    return wasMissing;
}

} // namespace pravelo::output
