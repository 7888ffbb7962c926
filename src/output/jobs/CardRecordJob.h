#pragma once
// The cameras' own jobs: recording onto each chosen camera's SD card, stopping the cameras'
// direct live pushes, and the estimate of how long each card can still record.
//
// Threads: main thread, where the camera sessions deliver their replies too. The loops walk a
// snapshot of the connected cameras; a camera removed before its reply is left alone.

#include "output/jobs/JobCameras.h"
#include "output/jobs/JobNotices.h"

#include <QJsonObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace pravelo::output {

class CardRecordJob {
public:
    static constexpr int kSetSdRecordState = 12004;
    static constexpr int kStopDeviceDirectLive = 11029;
    static constexpr int kReplySuccess = 32;
    static constexpr std::int32_t kEnoughCardSeconds = 600;

    struct Options {
        std::chrono::milliseconds loadingTimeout{15000};
    };
    using Completion = std::function<void(bool confirmed)>;

    explicit CardRecordJob(Options options) : options_(options) {}

    void setCameras(JobCameras *cameras) { cameras_ = cameras; }
    void setNotices(JobNotices *notices) { notices_ = notices; }

    // Every camera chosen for card recording is told to record. `done` and `firstConfirmed` run
    // once, at the first camera that confirms; a camera that refuses goes back to not recording.
    void startRecording(Completion done, std::function<void()> firstConfirmed);
    // Every recording camera is told to stop; `done` runs at once. A camera that refuses stays
    // recording, with a failure toast.
    void stopRecording(const std::function<void()> &done);
    // Every camera pushing its own live stream is told to stop.
    void stopDevicesLiving();
    // Whether some connected camera records onto its card.
    bool haveDeviceRecording() const;
    // Writes every camera's remaining card time for the recording preset of `videoBitrateKbps`;
    // true when one has more than 600 s. No usable bit rate: every camera 0 s and false.
    bool haveDeviceSdEnough(std::optional<std::int64_t> videoBitrateKbps) const;

    // Seconds of recording left on a card, truncated; none without a positive bit rate.
    static std::optional<std::int32_t> cardSeconds(std::int64_t totalSpace, std::int64_t usedSpace,
                                                   std::int64_t videoBitrateKbps);

private:
    std::vector<JobCamera> cameras() const;
    void showLoading();
    void hideLoading();

    const Options options_;
    JobCameras *cameras_ = nullptr;
    JobNotices *notices_ = nullptr;
};

} // namespace pravelo::output
