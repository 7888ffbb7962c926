#pragma once
// The CNN face detector used by face tracking: finds faces with a confidence, a box and five
// landmark points in an 8-bit BGR picture.
//
// The network is BlazeFace (front-camera model, 128x128 input) run by OpenCV's DNN module. Its
// model file is the one shipped beside the program (platform/ResourceLocator.h), or the file
// named by the environment variable PRAVELO_FACE_MODEL when that is set. The detector is loaded on first use into a slot (normally
// the process-wide one, faceDetectionResultBuffer()) and kept there.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace pravelo::media {

// One face, in pixels of the analysed picture.
struct QVFaceBox {
    int32_t index = 0;      // 0-based position in the detector's output (best first)
    int32_t confidence = 0; // percent, 0..100
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Slots: 0 the eye on the picture's left, 1 the eye on its right, 2 the nose tip, 3 and 4 the
    // mouth corners. The network gives only the mouth's centre, so slots 3 and 4 both hold it.
    std::array<cv::Point, 5> landmarks{};
};

// Filled by detectFacesCNN; the caller owns it.
struct QVFaceDetectResult {
    double elapsedMs = 0.0; // time spent detecting (steady clock)
    int32_t count = 0;      // faces found, equal to faces.size()
    std::vector<QVFaceBox> faces;
};

// The loaded network, its anchors and scratch buffers. Opaque to callers.
class FaceDetectorState;

// Debug drawing into the analysed picture, chosen by detectFacesCNN's drawFlags.
inline constexpr int kFaceDrawConfidence = 1 << 0; // the confidence as text above the box
inline constexpr int kFaceDrawBox = 1 << 8;        // the box
inline constexpr int kFaceDrawLandmarks = 1 << 16; // the five landmark points

// The address of the process-wide detector slot (empty until the first detection).
FaceDetectorState **faceDetectionResultBuffer();

// Detects the faces in image (8-bit BGR, CV_8UC3) and fills result (its previous faces are
// dropped). Loads the detector into *state when the slot is empty. Calls are serialised: two
// threads never run the network at once.
// Returns false only for unusable arguments (null slot, empty image or another pixel type).
// When the model cannot be loaded the error is logged once, and every call returns true with no
// faces; faceDetectorAvailable() tells that case apart from a picture without faces.
bool detectFacesCNN(FaceDetectorState **state, cv::Mat &image, QVFaceDetectResult &result, int drawFlags);

// The model file the detector loads.
std::string faceModelPath();

// Loads the detector into *state if needed; true when its model is usable.
bool faceDetectorAvailable(FaceDetectorState **state = faceDetectionResultBuffer());

// Empties a slot, freeing its detector. A slot of the caller's own must be released this way;
// the process-wide slot is normally kept for the life of the process.
void releaseFaceDetector(FaceDetectorState **state);

} // namespace pravelo::media
