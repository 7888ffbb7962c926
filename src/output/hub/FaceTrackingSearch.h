#pragma once
// Face tracking's search (on the hub's "face-analysis" thread): how often the picture is
// analysed, and how a face too small for the 120-pixel copy is still found.
//
// One run of the face network costs milliseconds, so each analysis runs it once, on one view of
// the picture:
// - while a face is known: a square window around where it will be if it keeps moving as it did
//   between the last two analyses (kWindowFaces face sizes, at least kMinWindow pixels), which
//   sees a face of 0.05 of the width as well as a large one, also when analyses come rarely; a face
//   larger than kLargeFace of the picture's short side is looked for in the 120-pixel copy. When
//   the pictures carry time stamps the move is reckoned on them (up to kMaxAhead times the last
//   one), so a stretch of pictures the hub let go between two analyses on a busy machine does not
//   leave the face outside the window;
// - while none is known: the 120-pixel copy (QVFaceDetectionHelper) every kCoarseEvery-th
//   analysis, for faces of about a sixth of the width or more, and between those one square
//   tile of the picture after the other (tiles()), each tile small enough that a face of 0.05 of
//   the width fills a tenth of the network's input.
// Analyses run every kAnalysisInterval. A stretch of kMissingAfter without a face is reported
// once, and so is its end.
//
// Threads: one thread only (the detector's state is process-wide): the "face-analysis" worker
// (FaceAnalysisWorker) in the hub.

#include "output/hub/QVFaceDetectionHelper.h"

#include <QRect>
#include <QRectF>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace pravelo::output {

// What face tracking's worker runs: a search over each picture it takes, and a reset when tracking
// stops.
class FaceSearch {
public:
    using Clock = std::chrono::steady_clock;
    struct Outcome {
        bool analysed = false;       // false: not due yet
        QRectF face;                 // source pixels; empty when none was found
        std::optional<bool> missing; // set when a stretch without a face begins (true) or ends
    };

    virtual ~FaceSearch() = default;
    // Analyses the picture when an analysis is due at `now`.
    virtual Outcome search(const AVFrame *frame, Clock::time_point now) = 0;
    // Forgets everything (tracking stopped); true when a stretch without a face was open.
    virtual bool reset() = 0;
};

class FaceTrackingSearch : public FaceSearch {
public:
    static constexpr Clock::duration kAnalysisInterval = std::chrono::milliseconds(130);
    static constexpr Clock::duration kMissingAfter = std::chrono::seconds(2);
    static constexpr int kCoarseEvery = 3;
    static constexpr double kWindowFaces = 6.0;
    static constexpr int kMinWindow = 128;
    static constexpr double kLargeFace = 0.4;
    static constexpr double kMaxAhead = 8.0;

    Outcome search(const AVFrame *frame, Clock::time_point now) override;
    bool reset() override;

    // One analysis, due or not: the best face in source pixels, empty when none.
    QRectF analyse(const AVFrame *frame);

    // The square tiles covering a width x height picture, row by row, neighbours overlapping by
    // more than a face of 0.05 of the width.
    static std::vector<QRect> tiles(int width, int height);
    // The square window around `face`, inside a picture of `picture`; empty when the face is
    // better looked for in the 120-pixel copy.
    static QRect windowAround(const QRectF &face, QSize picture);
    // The best face in `region` of the picture, in source pixels; empty when none.
    static QRectF findIn(const AVFrame *frame, const QRect &region);

private:
    // How far the face is expected to have gone since last_ in a picture with time stamp `pts`.
    QPointF expectedMove(std::optional<int64_t> pts) const;

    QVFaceDetectionHelper coarse_;
    std::optional<QRectF> last_; // the face the latest analysis found, source pixels
    QPointF step_;               // how far it moved since the analysis before, when that found it too
    std::optional<int64_t> lastPts_; // the time stamp of the picture last_ was found in
    int64_t stepTicks_ = 0;          // the time stamps between the pictures of step_; 0: unknown
    int sweep_ = 0;              // analyses since the face was lost
    size_t nextTile_ = 0;
    std::optional<Clock::time_point> lastAnalysis_;
    std::optional<Clock::time_point> lastFound_; // or the start of the search
    bool missing_ = false;
};

} // namespace pravelo::output
