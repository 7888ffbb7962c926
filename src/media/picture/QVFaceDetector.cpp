#include "media/picture/QVFaceDetector.h"

#include "platform/Log.h"
#include "platform/ResourceLocator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace pravelo::media {

namespace {

constexpr int kInputSize = 128;
// Anchor layout of the 128x128 front model: a 16x16 grid (stride 8) with 2 anchors a cell, then
// an 8x8 grid (stride 16) with 6 anchors a cell; anchor size is fixed at 1.
constexpr int kFineAnchors = 16 * 16 * 2;
constexpr int kCoarseAnchors = 8 * 8 * 6;
constexpr int kAnchorCount = kFineAnchors + kCoarseAnchors;
constexpr int kBoxValues = 16; // centre dx, dy, w, h, then six keypoints (x, y)
constexpr int kKeypoints = 6;
constexpr float kScoreThreshold = 0.75f;
constexpr float kNmsIou = 0.3f;
// The front model sees faces down to roughly a tenth of its input. Smaller faces are looked for
// in overlapping square tiles when the whole picture shows none. A tile smaller than the
// network's input adds no detail, so small pictures (the face tracker analyses 120-pixel-wide
// copies on every output cycle) never pay for tiles; nor do pictures of extreme shape that
// would need more tiles than kMaxTiles.
constexpr double kTileFraction = 2.0 / 3.0; // tile side as a part of the picture's short side
constexpr double kTileStep = 0.75;          // tiles overlap by at least a quarter
constexpr int kMinTileSide = 128;
constexpr int kMaxTiles = 12;

// Guards every detector slot and each run of a network: OpenCV's Net is not reentrant.
std::mutex gDetectorMutex;
FaceDetectorState *gSharedState = nullptr; // GUARDED_BY(gDetectorMutex)

struct Anchor {
    float x, y; // centre, as a part of the input size
};

struct Candidate {
    float score = 0.0f;
    cv::Rect2f box;                              // source pixels
    std::array<cv::Point2f, kKeypoints> points;  // source pixels
};

float iou(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const float inter = (a & b).area();
    const float uni = a.area() + b.area() - inter;
    return uni > 0.0f ? inter / uni : 0.0f;
}

// Weighted non-maximum suppression: each cluster of overlapping candidates becomes one face whose
// box and points are the score-weighted mean of the cluster, with the best member's score.
std::vector<Candidate> suppress(std::vector<Candidate> candidates)
{
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    std::vector<Candidate> faces;
    std::vector<bool> used(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (used[i])
            continue;
        const cv::Rect2f lead = candidates[i].box;
        Candidate merged;
        merged.score = candidates[i].score;
        float weight = 0.0f, x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        for (size_t j = i; j < candidates.size(); ++j) {
            if (used[j] || iou(lead, candidates[j].box) <= kNmsIou)
                continue;
            used[j] = true;
            const Candidate &c = candidates[j];
            weight += c.score;
            x += c.score * c.box.x;
            y += c.score * c.box.y;
            w += c.score * c.box.width;
            h += c.score * c.box.height;
            for (int k = 0; k < kKeypoints; ++k)
                merged.points[k] += c.score * c.points[k];
        }
        merged.box = {x / weight, y / weight, w / weight, h / weight};
        for (auto &p : merged.points)
            p /= weight;
        faces.push_back(merged);
    }
    return faces;
}

// Square tiles of kTileFraction of the short side, spread evenly with at least kTileStep overlap.
std::vector<cv::Rect> fineTiles(int width, int height)
{
    const int side = static_cast<int>(std::lround(std::min(width, height) * kTileFraction));
    if (side < kMinTileSide)
        return {};
    auto count = [side](int len) {
        return len <= side ? 1 : static_cast<int>(std::ceil((len - side) / (side * kTileStep))) + 1;
    };
    const int nx = count(width), ny = count(height);
    if (nx * ny > kMaxTiles)
        return {};
    std::vector<cv::Rect> tiles;
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            const int x = nx > 1 ? (width - side) * i / (nx - 1) : 0;
            const int y = ny > 1 ? (height - side) * j / (ny - 1) : 0;
            tiles.emplace_back(x, y, side, side);
        }
    }
    return tiles;
}

} // namespace

class FaceDetectorState {
public:
    // Loads and checks the model; on failure logs once and stays unavailable.
    explicit FaceDetectorState(const std::string &path);

    bool available() const { return available_; }

    // Faces in a BGR picture, best first. Marks the detector unavailable if the network fails.
    std::vector<Candidate> detect(const cv::Mat &bgr);

private:
    bool checkOutputs();
    // Runs the network on one part of the picture (stretched to the input size) and appends
    // the anchors that pass the threshold, mapped back into picture pixels.
    void runView(const cv::Mat &bgr, const cv::Rect &view, std::vector<Candidate> &out);

    cv::dnn::Net net_;
    std::vector<std::string> outputNames_;
    // Output indices by role: scores and boxes of the 16x16 and of the 8x8 grid.
    int fineScores_ = -1, coarseScores_ = -1, fineBoxes_ = -1, coarseBoxes_ = -1;
    std::vector<Anchor> anchors_;
    cv::Mat twice_;               // the view at 256x256 on its way down, BGR
    cv::Mat small_;               // the view at 128x128, BGR
    cv::Mat input_;               // NHWC 1x128x128x3 float, RGB in [-1, 1]
    std::vector<cv::Mat> outputs_;
    bool available_ = false;
};

FaceDetectorState::FaceDetectorState(const std::string &path)
{
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 2; ++k)
                anchors_.push_back({(x + 0.5f) / 16.0f, (y + 0.5f) / 16.0f});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int k = 0; k < 6; ++k)
                anchors_.push_back({(x + 0.5f) / 8.0f, (y + 0.5f) / 8.0f});
    const int shape[4] = {1, kInputSize, kInputSize, 3};
    input_.create(4, shape, CV_32F);

    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        PV_LOG_ERROR("detectFacesCNN: face model \"{}\" not found; face detection is off", path);
        return;
    }
    try {
        net_ = cv::dnn::readNetFromONNX(path);
        if (!net_.empty()) {
            outputNames_ = net_.getUnconnectedOutLayersNames();
            available_ = checkOutputs();
        }
    } catch (const std::exception &e) { // cv::Exception and whatever the importer lets through
        PV_LOG_ERROR("detectFacesCNN: cannot read face model \"{}\": {}", path, e.what());
        return;
    }
    if (!available_)
        PV_LOG_ERROR("detectFacesCNN: \"{}\" is not a usable face model; face detection is off", path);
}

// One run on a blank input: the model must give 512 and 384 scores and as many 16-value boxes.
bool FaceDetectorState::checkOutputs()
{
    if (outputNames_.size() != 4)
        return false;
    input_.setTo(0);
    net_.setInput(input_);
    net_.forward(outputs_, outputNames_);
    for (int i = 0; i < static_cast<int>(outputs_.size()); ++i) {
        const cv::Mat &m = outputs_[i];
        if (m.type() != CV_32F || !m.isContinuous())
            return false;
        const size_t total = m.total();
        if (total == kFineAnchors)
            fineScores_ = i;
        else if (total == kCoarseAnchors)
            coarseScores_ = i;
        else if (total == size_t(kFineAnchors) * kBoxValues)
            fineBoxes_ = i;
        else if (total == size_t(kCoarseAnchors) * kBoxValues)
            coarseBoxes_ = i;
    }
    return fineScores_ >= 0 && coarseScores_ >= 0 && fineBoxes_ >= 0 && coarseBoxes_ >= 0;
}

void FaceDetectorState::runView(const cv::Mat &bgr, const cv::Rect &view, std::vector<Candidate> &out)
{
    // Area averaging straight to 128x128 costs milliseconds at non-integer ratios; a bilinear
    // step to twice the input size followed by the exact 2x area step is ten times cheaper and
    // within about one level of it.
    const cv::Mat part = bgr(view);
    if (part.cols > 2 * kInputSize || part.rows > 2 * kInputSize) {
        cv::resize(part, twice_, cv::Size(2 * kInputSize, 2 * kInputSize), 0, 0, cv::INTER_LINEAR);
        cv::resize(twice_, small_, cv::Size(kInputSize, kInputSize), 0, 0, cv::INTER_AREA);
    } else {
        cv::resize(part, small_, cv::Size(kInputSize, kInputSize), 0, 0, cv::INTER_AREA);
    }
    float *dst = input_.ptr<float>();
    constexpr float scale = 2.0f / 255.0f;
    for (int r = 0; r < kInputSize; ++r) {
        const uint8_t *px = small_.ptr<uint8_t>(r);
        for (int c = 0; c < kInputSize; ++c, px += 3, dst += 3) {
            dst[0] = px[2] * scale - 1.0f;
            dst[1] = px[1] * scale - 1.0f;
            dst[2] = px[0] * scale - 1.0f;
        }
    }
    net_.setInput(input_);
    net_.forward(outputs_, outputNames_);

    const float *scores[2] = {outputs_[fineScores_].ptr<float>(), outputs_[coarseScores_].ptr<float>()};
    const float *boxes[2] = {outputs_[fineBoxes_].ptr<float>(), outputs_[coarseBoxes_].ptr<float>()};
    const float logitThreshold = std::log(kScoreThreshold / (1.0f - kScoreThreshold));
    // Raw offsets are in input pixels; anchors are parts of the input.
    const float sx = static_cast<float>(view.width) / kInputSize;
    const float sy = static_cast<float>(view.height) / kInputSize;
    for (int i = 0; i < kAnchorCount; ++i) {
        const int grid = i < kFineAnchors ? 0 : 1;
        const int k = grid == 0 ? i : i - kFineAnchors;
        const float logit = scores[grid][k];
        if (!(logit >= logitThreshold))
            continue;
        const float *raw = boxes[grid] + static_cast<size_t>(k) * kBoxValues;
        const float ax = anchors_[i].x * kInputSize, ay = anchors_[i].y * kInputSize;
        if (!(raw[2] > 0.0f && raw[3] > 0.0f && std::isfinite(raw[0]) && std::isfinite(raw[1])))
            continue;
        Candidate c;
        c.score = 1.0f / (1.0f + std::exp(-logit));
        const float cx = ax + raw[0], cy = ay + raw[1];
        c.box = {view.x + (cx - raw[2] / 2) * sx, view.y + (cy - raw[3] / 2) * sy, raw[2] * sx, raw[3] * sy};
        for (int p = 0; p < kKeypoints; ++p)
            c.points[p] = {view.x + (ax + raw[4 + 2 * p]) * sx, view.y + (ay + raw[5 + 2 * p]) * sy};
        out.push_back(c);
    }
}

std::vector<Candidate> FaceDetectorState::detect(const cv::Mat &bgr)
{
    std::vector<Candidate> candidates;
    try {
        // The whole picture stretched to the input finds the large faces in one run.
        runView(bgr, cv::Rect(0, 0, bgr.cols, bgr.rows), candidates);
        if (candidates.empty()) {
            for (const cv::Rect &tile : fineTiles(bgr.cols, bgr.rows))
                runView(bgr, tile, candidates);
        }
    } catch (const std::exception &e) {
        PV_LOG_ERROR("detectFacesCNN: the face network failed, face detection is off: {}", e.what());
        available_ = false;
        return {};
    }
    return suppress(std::move(candidates));
}

namespace {

// Caller holds gDetectorMutex.
FaceDetectorState *loadLocked(FaceDetectorState **state)
{
    if (!*state)
        *state = new FaceDetectorState(faceModelPath());
    return *state;
}

int clampInt(float v, int lo, int hi)
{
    return std::isfinite(v) ? std::clamp(static_cast<int>(std::lround(v)), lo, hi) : lo;
}

QVFaceBox toFaceBox(const Candidate &c, int index, const cv::Size &picture)
{
    QVFaceBox face;
    face.index = index;
    face.confidence = std::clamp(static_cast<int>(std::lround(c.score * 100.0f)), 0, 100);
    // The box is kept inside the picture so that callers can crop on it.
    const int x0 = clampInt(c.box.x, 0, picture.width), y0 = clampInt(c.box.y, 0, picture.height);
    const int x1 = clampInt(c.box.x + c.box.width, 0, picture.width);
    const int y1 = clampInt(c.box.y + c.box.height, 0, picture.height);
    face.x = x0;
    face.y = y0;
    face.width = x1 - x0;
    face.height = y1 - y0;
    // Network keypoints: 0 and 1 the eyes (picture left, right), 2 the nose tip, 3 the mouth
    // centre, 4 and 5 the ear tragions (unused). No mouth corners: both mouth slots get the centre.
    constexpr int kSlotSource[5] = {0, 1, 2, 3, 3};
    for (int s = 0; s < 5; ++s) {
        const cv::Point2f &p = c.points[kSlotSource[s]];
        face.landmarks[s] = {clampInt(p.x, 0, picture.width - 1), clampInt(p.y, 0, picture.height - 1)};
    }
    return face;
}

void drawFaces(cv::Mat &image, const std::vector<QVFaceBox> &faces, int drawFlags)
{
    for (const QVFaceBox &f : faces) {
        const cv::Rect box(f.x, f.y, f.width, f.height);
        if (drawFlags & kFaceDrawConfidence)
            cv::putText(image, std::to_string(f.confidence), {f.x, std::max(f.y - 4, 12)},
                        cv::FONT_HERSHEY_SIMPLEX, 0.5, {255, 255, 255}, 1);
        if (drawFlags & kFaceDrawBox)
            cv::rectangle(image, box, {0, 255, 0}, 2);
        if (drawFlags & kFaceDrawLandmarks) {
            const cv::Scalar colours[5] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 255}, {255, 0, 255}, {0, 255, 0}};
            for (int s = 0; s < 5; ++s)
                cv::circle(image, f.landmarks[s], 2, colours[s], cv::FILLED);
        }
    }
}

} // namespace

FaceDetectorState **faceDetectionResultBuffer()
{
    return &gSharedState;
}

bool detectFacesCNN(FaceDetectorState **state, cv::Mat &image, QVFaceDetectResult &result, int drawFlags)
{
    result.elapsedMs = 0.0;
    result.count = 0;
    result.faces.clear();
    if (!state) {
        PV_LOG_ERROR("detectFacesCNN: no detector slot");
        return false;
    }
    if (image.empty() || image.type() != CV_8UC3) {
        PV_LOG_ERROR("detectFacesCNN: needs an 8-bit BGR picture (type {}, {}x{})", image.type(), image.cols,
                     image.rows);
        return false;
    }
    std::vector<Candidate> found;
    {
        std::lock_guard lock(gDetectorMutex);
        FaceDetectorState *detector = loadLocked(state);
        if (!detector->available())
            return true;
        const auto start = std::chrono::steady_clock::now();
        found = detector->detect(image);
        result.elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    for (size_t i = 0; i < found.size(); ++i)
        result.faces.push_back(toFaceBox(found[i], static_cast<int>(i), image.size()));
    result.count = static_cast<int32_t>(result.faces.size());
    if (drawFlags & (kFaceDrawConfidence | kFaceDrawBox | kFaceDrawLandmarks))
        drawFaces(image, result.faces, drawFlags);
    return true;
}

std::string faceModelPath()
{
    using pravelo::platform::ResourceLocator;
    return ResourceLocator::file(ResourceLocator::kFaceModelName, ResourceLocator::kFaceModelEnv).string();
}

bool faceDetectorAvailable(FaceDetectorState **state)
{
    if (!state)
        return false;
    std::lock_guard lock(gDetectorMutex);
    return loadLocked(state)->available();
}

void releaseFaceDetector(FaceDetectorState **state)
{
    if (!state)
        return;
    std::lock_guard lock(gDetectorMutex);
    delete *state;
    *state = nullptr;
}

} // namespace pravelo::media
