/*
 * Stands in for the notices and the camera list that the jobs work with. The notices turn each
 * call into counters and toast texts a test can read afterwards, and a one-shot timer runs the
 * time-out action unless the loading is hidden first. That timer needs a running Qt event loop to
 * fire. The camera list is built afresh from the test's own entries on each request.
 */
#pragma once
// For the global manager's job tests: notices that record what the jobs showed (with a loading
// time-out that really fires), and connected cameras made of camera-sim sessions.

#include "output/jobs/JobCameras.h"
#include "output/jobs/JobNotices.h"
#include "devices/QVDeviceBaseInfo.h"
#include "devices/QVTcpDevice.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

namespace pravelo::test {

class RecordingNotices : public pravelo::output::JobNotices {
public:
    void showLoading(double seconds, std::function<void()> timeoutAction) override
    {
        loadingSeconds.push_back(seconds);
        ++shown;
        // Replacing the timer destroys the previous one, so a time-out still pending from an
        // earlier call never fires.
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, action = std::move(timeoutAction)] {
            ++timeouts;
            // An empty action leaves a toast without a name instead.
            if (action)
                action();
            else
                toasts.append(QStringLiteral("baseActionFailed"));
        });
        // Fractions of a millisecond are cut off: 0.25 s gives 250 ms.
        timer_->start(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    }
    void hideLoading() override
    {
        ++hidden;
        if (timer_)
            timer_->stop();
    }
    void showRecordFail(const QString &name) override { toasts.append(name + QStringLiteral(" recordStartFailed")); }
    void showActionFailed(const QString &name) override { toasts.append(name + QStringLiteral(" baseActionFailed")); }
    void showLocalRecordFail(const QString &folder) override { toasts.append(folder + QStringLiteral(" recordLocalStartFailed")); }
    void showLocalRecordWriteFail(const QString &folder) override { toasts.append(folder + QStringLiteral(" recordLocalStopped")); }

    std::vector<double> loadingSeconds;
    int shown = 0;
    int hidden = 0;
    int timeouts = 0;
    QStringList toasts;

private:
    std::unique_ptr<QTimer> timer_;
};

// One connected camera as the jobs see it: its reported state and its control session.
struct SessionCamera {
    pravelo::devices::QVDeviceBaseInfo info;
    std::unique_ptr<pravelo::devices::QVTcpDevice> session;
    QString shortName;
};

class TestCameras : public pravelo::output::JobCameras {
public:
    std::vector<pravelo::output::JobCamera> connectedCameras() const override
    {
        std::vector<pravelo::output::JobCamera> out;
        // The info and session pointers reach into the shared entry, so they hold only while it
        // lives and keeps its session; an entry without a session gives null.
        for (const auto &camera : cameras)
            out.push_back({camera, &camera->info, camera->session.get(), camera->shortName});
        return out;
    }
    bool hasCurrentDevice() const override { return current; }

    std::vector<std::shared_ptr<SessionCamera>> cameras;
    // Set by the test on its own; filling the camera list does not change it.
    bool current = false;
};

} // namespace pravelo::test
