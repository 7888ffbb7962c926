#pragma once
// Shared by the device entity's tests: a consumer that records what reaches it, a receiver twin
// that reports chosen connection states, and the environment an entity is made with.

#include "devices/QVDeviceEntity.h"
#include "devices/StudioSettings.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace pravelo::test {

// What one picture or sound block looked like when it reached the consumer.
struct SeenPicture {
    int width = 0;
    int height = 0;
    int format = -1;
    bool black = false;
};
struct SeenSound {
    int sampleRate = 0;
    int channels = 0;
    int format = -1;
    bool silent = false;
};

class RecordingConsumer : public pravelo::devices::QVDeviceEntityDelegate {
public:
    void receivedVideoFrame(pravelo::devices::QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        SeenPicture seen{f->width, f->height, f->format, isBlack(f)};
        std::lock_guard lock(mutex_);
        pictures_.push_back(seen);
    }
    void receivedAudioFrame(pravelo::devices::QVDeviceEntity *, std::shared_ptr<pravelo::media::QVFFFrameItem> item) override
    {
        const AVFrame *f = item->frame();
        bool silent = true;
        const auto *samples = reinterpret_cast<const int16_t *>(f->data[0]);
        for (int i = 0; f->format == AV_SAMPLE_FMT_S16 && i < f->nb_samples * f->ch_layout.nb_channels; ++i)
            silent = silent && samples[i] == 0;
        SeenSound seen{f->sample_rate, f->ch_layout.nb_channels, f->format, silent};
        std::lock_guard lock(mutex_);
        sounds_.push_back(seen);
    }
    void videoStreamTimeBase(pravelo::devices::QVDeviceEntity *, double, double videoAverageDuration, double) override
    {
        std::lock_guard lock(mutex_);
        durations_.push_back(videoAverageDuration);
    }

    std::vector<SeenPicture> pictures() const { std::lock_guard lock(mutex_); return pictures_; }
    std::vector<SeenSound> sounds() const { std::lock_guard lock(mutex_); return sounds_; }
    std::vector<double> durations() const { std::lock_guard lock(mutex_); return durations_; }
    size_t pictureCount() const { std::lock_guard lock(mutex_); return pictures_.size(); }
    size_t soundCount() const { std::lock_guard lock(mutex_); return sounds_.size(); }

    // Limited-range black in YUV 4:2:0: every luma sample 16, chroma 128.
    static bool isBlack(const AVFrame *f)
    {
        if (f->format != AV_PIX_FMT_YUV420P)
            return false;
        for (int y = 0; y < f->height; y += 7)
            for (int x = 0; x < f->width; x += 5)
                if (f->data[0][y * f->linesize[0] + x] != 16)
                    return false;
        return f->data[1][0] == 128 && f->data[2][0] == 128;
    }

private:
    mutable std::mutex mutex_;
    std::vector<SeenPicture> pictures_;
    std::vector<SeenSound> sounds_;
    std::vector<double> durations_;
};

// A receiver that opens nothing: it counts starts and stops, and tests make it report states
// through the entity's delegate as the real one would from its read thread.
struct TwinControl {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> openSucceeds{true};
    std::mutex mutex;
    std::weak_ptr<pravelo::media::QVStreamTransporterDelegate> delegate;
    std::string url;

    void report(int state) { reportFromOneReceiver({state}); }

    // States told by one receiver, as a decoder tells a loss (3, then 1): a restart the first
    // state causes must not make the later ones come from the fresh receiver.
    // The states go out under the lock that a stop takes, as a decoder's stop joins the thread
    // that reports: a restart never overtakes a report in progress.
    void reportFromOneReceiver(std::initializer_list<int> states)
    {
        std::lock_guard lock(mutex);
        const auto receiver = delegate.lock();
        if (!receiver)
            return;
        for (int state : states)
            receiver->transporterState(nullptr, state);
    }

    pravelo::devices::TransporterFactory factory()
    {
        class Twin : public pravelo::devices::EntityTransporter {
        public:
            explicit Twin(TwinControl &control) : control_(control) {}
            bool start() override
            {
                ++control_.starts;
                return control_.openSucceeds.load();
            }
            void stop() override
            {
                std::lock_guard lock(control_.mutex);
                ++control_.stops;
            }

        private:
            TwinControl &control_;
        };
        return [this](const std::string &u, std::weak_ptr<pravelo::media::QVStreamTransporterDelegate> d) {
            std::lock_guard lock(mutex);
            delegate = std::move(d);
            url = u;
            return std::make_unique<Twin>(*this);
        };
    }
};

// The "realtime" presets of the settings the entity tests use.
inline const QByteArray kTestPresets = R"({"realtime": {
    "1080p": {"videoWidth": 1920, "videoHeight": 1080, "videoBitrate": 6000},
    "720p": {"videoWidth": 1280, "videoHeight": 720, "videoBitrate": 3000},
    "480p": {"videoWidth": 864, "videoHeight": 486, "videoBitrate": 2000},
    "360p": {"videoWidth": 640, "videoHeight": 360, "videoBitrate": 1000}}, "record": {}})";

// A discovery entry of a camera peer on 127.0.0.1.
inline pravelo::devices::QVDeviceEntityModel networkModel(const QString &name, quint16 port, const QString &id)
{
    return {name, QJsonObject{{"ip", pravelo::test::cameraAddress()}, {"port", port}, {"ssid", "studio-net"}, {"fromID", id}}, nullptr};
}

} // namespace pravelo::test
