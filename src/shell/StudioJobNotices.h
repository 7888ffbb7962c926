#pragma once
// The global manager's job notices on screen: the loading indicator and the recording toasts of
// the interface's view utilities.

#include "output/jobs/JobNotices.h"

namespace pravelo::shell {

class StudioJobNotices : public output::JobNotices {
public:
    void showLoading(double seconds, std::function<void()> timeoutAction) override;
    void hideLoading() override;
    void showRecordFail(const QString &deviceName) override;
    void showActionFailed(const QString &deviceName) override;
    void showLocalRecordFail(const QString &folder) override;
    void showLocalRecordWriteFail(const QString &folder) override;
    void showCannotKeepUp() override;
};

} // namespace pravelo::shell
