#pragma once
// The local recording job: one record stream handler writing the composed programme as MP4 files
// into the recording folder, cut into a new file at every multiple of the chosen file length.
//
// A cut starts the new handler first, swaps it in, and only then stops the old one, so no frame
// is lost between two files. When the two share an encoder (the same settings), the new file
// begins at a key picture asked for at once and the old one ends just before it, on its own; the
// old handler is stopped at the next cut or stop, before the one that followed it. Nothing but the record clock cuts a recording: no timer of its own.
//
// Threads: start and stop from the main thread, cut from the record clock's thread; the three are
// serialised by the job.

#include "output/jobs/OutputFanOut.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace pravelo::output {

class RecordJob {
public:
    struct Settings {
        std::int64_t quality = 0;
        std::int64_t fps = 30;
        std::string folder;
        bool inputsOff = false; // no camera on air: picture and sound inputs off
    };
    using SettingsSource = std::function<Settings()>;
    // Told on an encoder's worker when a file's writes failed for good (a full disk, a folder that
    // went away); the recording still counts as running until it is stopped.
    using WriteFailure = std::function<void()>;

    RecordJob(OutputFanOut &fanOut, SettingsSource settings, WriteFailure writeFailed = {});

    // True when a recording runs afterwards; nothing is made while one runs.
    bool start();
    // A new file; false (and the running file kept) when not recording or the new one cannot start.
    bool cut();
    // True when a running recording was stopped.
    bool stop();
    bool recording() const;

    // Whether the record clock at `seconds` is due for a cut with files of `fileMinutes`.
    static bool splitDue(std::int64_t seconds, std::int64_t fileMinutes);

private:
    OutputFanOut::Handler startHandler() const;
    // Stops the handler whose file ended at the last cut.
    void finishHandOver();

    OutputFanOut &fanOut_;
    const SettingsSource settings_;
    const WriteFailure writeFailed_;
    mutable std::mutex mutex_;
    bool recording_ = false; // guarded by mutex_
    OutputFanOut::Handler handingOver_; // guarded by mutex_: the last cut's old file, ending
};

} // namespace pravelo::output
