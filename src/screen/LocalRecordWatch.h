#pragma once
// The room watch of one local recording: with R seconds of room left in the recording folder at
// the recording's bit rate, the user is warned ten minutes before the recording would use the
// last ten minutes of room, and the recording is stopped when ten minutes of room are left:
//   R <= 600         the stop toast and the stop at once;
//   600 < R < 1200   at once the warning with the whole minutes of (R - 600) / 60;
//   R >= 1200        after R - 1200 s the warning with 10 minutes;
//   R > 600          after R - 600 s the stop toast and the stop.
// Each toast is "Pravelo" followed by the localised text, with the warning icon, on the main view.
//
// A watch belongs to the recording it was made for (the global manager's local recording
// number): it acts only while that recording runs. Starting the watch of a new recording cancels
// the earlier one; a watch ends itself when its recording stops.
//
// Threads: main thread only.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>

namespace pravelo::output {
class QVGlobalManger;
}

namespace pravelo::screen {

class LocalRecordWatch : public QObject {
    Q_OBJECT
public:
    // Watches the local recording that runs now (nothing when none runs), replacing the watch of
    // an earlier recording. `secondLength` is the length of one second of the delays (tests
    // shorten it). The watch, owned by the watch itself; null when nothing is watched.
    static LocalRecordWatch *begin(output::QVGlobalManger &global, double restSeconds,
                                   std::chrono::milliseconds secondLength = std::chrono::seconds(1));
    // The watch of the latest recording, while it lasts.
    static LocalRecordWatch *current();

    std::uint64_t recordingNumber() const { return recordingNumber_; }

private:
    LocalRecordWatch(output::QVGlobalManger &global, std::chrono::milliseconds secondLength);
    void schedule(std::int64_t restSeconds);
    void after(std::int64_t seconds, void (LocalRecordWatch::*action)());
    bool mine() const;
    void warnTenMinutes();
    void stopRecording();
    static void toast(const QString &text);

    output::QVGlobalManger &global_;
    const std::chrono::milliseconds secondLength_;
    std::uint64_t recordingNumber_ = 0;
    static QPointer<LocalRecordWatch> current_;
};

} // namespace pravelo::screen
