#pragma once
// The room of one storage, the recording folder's disk or one camera's SD card: a bar of used
// against total space, "used / total" in decimal units (1 GB = 10^9 bytes, sizes above
// 999,999,999 bytes in GB, smaller ones in MB), and the recording time the free room still holds
// at a bit rate, or a red notice: "recordNoSdCard" without storage, "recordNotStorage" when less
// than ten minutes fit.
//
// A storage reporting more use than room has no room left (never a negative time); a bit rate
// that is missing or not positive cannot predict anything and answers "cannot record".
//
// Threads: main thread only.

#include "uikit/BaseView.h"

#include <cstdint>
#include <optional>

class QLabel;

namespace pravelo::uikit {
class CustomButton;
class RectProgressBar;
}

namespace pravelo::screen {

class RecorderSpaceView : public uikit::BaseView {
    Q_OBJECT
public:
    explicit RecorderSpaceView(QWidget *parent = nullptr);

    // Shows the storage: the bar, "used / total"; without storage (total below 1) only the notice.
    void updateSpace(std::int64_t used, std::int64_t total);
    // Shows the time the free room holds at `videoBitrateKbps`; whether that leaves room to record
    // (more than the ten minutes at which a recording is stopped).
    // Without storage: false and nothing changes.
    bool updateRecordTime(std::int64_t videoBitrateKbps);

    std::int64_t total() const { return total_; }
    std::int64_t used() const { return used_; }

    // "%.2f GB" or "%.2f MB" of a byte count.
    static QString sizeText(std::int64_t bytes);
    // Seconds of recording the free room holds (free room clamped at 0); none for a bit rate that
    // is not positive.
    static std::optional<double> recordSeconds(std::int64_t used, std::int64_t total, std::int64_t videoBitrateKbps);
    // "%02d:%02d:%02d" of whole seconds.
    static QString clockText(std::int64_t seconds);

    uikit::RectProgressBar *progressView() const { return progressView_; }
    QLabel *spaceLabel() const { return spaceLabel_; }
    QLabel *timeLabel() const { return timeLabel_; }
    uikit::CustomButton *noSpaceTipBtn() const { return noSpaceTipBtn_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showTip(const char *key);
    void layoutParts();

    std::int64_t total_ = 0;
    std::int64_t used_ = 0;
    uikit::RectProgressBar *progressView_;
    QLabel *spaceLabel_;
    QLabel *timeLabel_;
    uikit::CustomButton *noSpaceTipBtn_;
};

} // namespace pravelo::screen
