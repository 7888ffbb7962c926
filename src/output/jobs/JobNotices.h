#pragma once
// What the global manager's jobs show the user, through the layers above devices: the loading
// indicator, the recording toasts and the notice that the machine cannot keep up. The studio installs an implementation over the interface's
// view utilities at start-up; tests record the calls. Every call may come from any thread; the
// time-out action runs on the main thread.

#include <QString>

#include <functional>

namespace pravelo::output {

class JobNotices {
public:
    virtual ~JobNotices() = default;
    // Shows the activity indicator; after `seconds`, while it is still shown, runs `timeoutAction`
    // (empty: a failure alert, "baseActionFailed" with what to do about cameras that do not
    // answer) and removes it.
    virtual void showLoading(double seconds, std::function<void()> timeoutAction) = 0;
    // Removes the indicator; a pending time-out then does nothing.
    virtual void hideLoading() = 0;
    // The camera refused to start recording ("recordStartFailed"), told naming it.
    virtual void showRecordFail(const QString &deviceName) = 0;
    // The camera refused a command ("baseActionFailed"), told naming it.
    virtual void showActionFailed(const QString &deviceName) = 0;
    // The local recording could not start in `folder` (a folder that cannot be written, a full
    // disk ...): told with what to do.
    virtual void showLocalRecordFail(const QString &folder) { (void)folder; }
    // The local recording in `folder` was stopped because its file could not be written any more:
    // told with what to do.
    virtual void showLocalRecordWriteFail(const QString &folder) { (void)folder; }
    // "outputCannotKeepUp", as a failure toast: the machine left pictures and sound out of an output.
    virtual void showCannotKeepUp() {}
};

} // namespace pravelo::output
