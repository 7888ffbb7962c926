#pragma once
// The notices of recording. An instance is the banner that says a local recording has
// finished, with a link that opens the recording folder: it covers the main view, shows a
// centred banner, and goes after 5 s or at a click outside the link. The class operations are the
// notices the device and recording services call: a card recording will end soon, the cards whose
// room ran out are stopped, a camera failed to start recording, the local recording could not
// start in its folder or stopped because its file could not be written.
//
// Only cameras recording to their card whose remaining card time was computed and is under ten
// minutes are stopped by spaceUnEnoughTip; an idle camera, or one whose time was never computed,
// is left alone.
//
// Threads: main thread, but for showRecordFail and the local recording's failures (any thread).

#include "uikit/BaseView.h"

class QLabel;

namespace pravelo::devices {
class QVConnectedService;
}

namespace pravelo::screen {

class RecordSaveToast : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 5000;
    static constexpr int kSetSdRecordState = 12004;

    // A notice as large as the main view (none: an unparented notice that show() never shows).
    RecordSaveToast();

    // Shows the banner with the link to `recordFolder` on the main view; at most once.
    void show(const QString &recordFolder);

    QWidget *backView() const { return backView_; }
    QLabel *iconView() const { return iconView_; }
    QLabel *textLabel() const { return textLabel_; }
    // The address the link opens.
    static QUrl folderLink(const QString &recordFolder);

    // The camera named `deviceName` stops recording to its card in `restMinutes` minutes.
    static void recordWillEndTipWithRestTime(int restMinutes, const QString &deviceName);
    // Stops the card recording (12004 {"state": 0}) of every camera of `cameras` that records to
    // its card with less than ten minutes of card left, naming each.
    static void spaceUnEnoughTip(devices::QVConnectedService &cameras);
    // "recordStartFailed": the camera `deviceName` refused, as a failure alert naming it.
    static void showRecordFail(const QString &deviceName);

    // What the file system says of a recording folder.
    struct FolderState {
        bool writable = false;   // an existing folder this user may create files in
        qint64 freeBytes = -1;   // room left on its disk; negative when unknown
    };
    // Less room than this counts as a full disk: not even a recording's first second fits.
    static constexpr qint64 kFullDiskBytes = 16 * 1024 * 1024;
    static FolderState folderState(const QString &folder);
    // What to do when the local recording in `folder` could not start, or (`whileRecording`) was
    // stopped because its file could not be written any more: choose another folder when it cannot
    // be written, make room when its disk is full, else try again.
    static QString localRecordFailAdvice(const QString &folder, const FolderState &state, bool whileRecording = false);
    // "recordLocalStartFailed", respectively "recordLocalStopped", with that advice, as a failure
    // alert (any thread).
    static void showLocalRecordFail(const QString &folder);
    static void showLocalRecordWriteFail(const QString &folder);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *backView_;
    QLabel *iconView_;
    QLabel *textLabel_;
    bool shown_ = false;
};

} // namespace pravelo::screen
