#pragma once
// A PulseAudio sound server of the test's own, for the sound output tests: a child daemon with a
// temporary runtime and home folder, a socket without authentication and two null sinks,
// "pravelo_test_out" (the default) and "TOVAN_VirtualAudio_UID". PULSE_SERVER points this process
// at it, so it must start before anything asks Qt Multimedia for devices; one per process
// (shared()), stopped by its pid when the process ends. What a sink played is recorded from its
// monitor with parec (Recorder).

#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pravelo::test {

class TestPulseAudio {
public:
    static constexpr const char *kDefaultSink = "pravelo_test_out";
    static constexpr const char *kVirtualSink = "TOVAN_VirtualAudio_UID";

    // The process's server, started on first use; null when it did not come up.
    static TestPulseAudio *shared()
    {
        static TestPulseAudio server;
        return server.ready_ ? &server : nullptr;
    }

    std::string server() const { return "unix:" + socket_; }

    // parec recording a sink's monitor as raw 16-bit stereo 44.1 kHz into a file, readable while
    // it records.
    class Recorder {
    public:
        Recorder(const TestPulseAudio &pulse, const std::string &sink, const std::string &path) : path_(path)
        {
            started_ = process_.start({"env", "PULSE_SERVER=" + pulse.server(), "parec", "-d", sink + ".monitor",
                                       "--format=s16le", "--rate=44100", "--channels=2", "--latency-msec=20",
                                       path});
        }
        // Stops the recording.
        void stop() { process_.kill(SIGTERM); }
        bool started() const { return started_; }
        const std::string &path() const { return path_; }

    private:
        pravelo::test::Process process_;
        std::string path_;
        bool started_ = false;
    };

private:
    TestPulseAudio()
    {
        if (!dir_.isValid())
            return;
        const std::string base = dir_.path().toStdString();
        socket_ = base + "/pa.sock";
        std::system(("mkdir -p '" + base + "/run' '" + base + "/home'").c_str());
        ready_ = daemon_.start({"env", "XDG_RUNTIME_DIR=" + base + "/run", "HOME=" + base + "/home", "pulseaudio",
                                "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                                "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
                                std::string("module-null-sink sink_name=") + kDefaultSink, "-L",
                                std::string("module-null-sink sink_name=") + kVirtualSink},
                               base + "/pulseaudio.log");
        // Up when both sinks answer.
        ready_ = ready_ && waitUntil([&] {
                     const std::string sinks = pravelo::test::runOutput({"env", "PULSE_SERVER=" + server(), "pactl", "list",
                                                                "short", "sinks"});
                     return sinks.find(kVirtualSink) != std::string::npos;
                 });
        if (ready_)
            ::setenv("PULSE_SERVER", server().c_str(), 1);
    }
    ~TestPulseAudio() { daemon_.kill(SIGTERM); }

    QTemporaryDir dir_;
    std::string socket_;
    pravelo::test::Process daemon_;
    bool ready_ = false;
};

} // namespace pravelo::test
