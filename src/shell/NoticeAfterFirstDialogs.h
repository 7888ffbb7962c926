#pragma once
// A notice for the user that must not be lost behind the first-run dialogs: it waits until the
// terms are accepted, no dialog is open over the main window and the first-run guide has ended,
// then shows as a dialog of its own that stays until the user closes it, so it is read whole.
// It asks again twice a second until then, and shows once. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

#include "uikit/AlertView.h"

namespace pravelo::uikit {
class NewUserGuideManger;
}

namespace pravelo::shell {

class NoticeAfterFirstDialogs : public QObject {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 500;

    // `message` is read when the notice shows, so it is in the language of that moment. `guide` is
    // the first-run guide it waits for; it outlives the notice.
    NoticeAfterFirstDialogs(const uikit::NewUserGuideManger &guide, std::function<QString()> message,
                            QObject *parent = nullptr);

    // Whether the user is free of the first run: the terms accepted, no dialog open over the main
    // window (a child window or a dialog on its content) and the guide not showing.
    bool firstDialogsClosed() const;

    // The notice, once shown; null before.
    uikit::AlertView *shownNotice() const { return notice_.data(); }

private:
    void check();

    const uikit::NewUserGuideManger &guide_;
    std::function<QString()> message_;
    QTimer timer_;
    QPointer<uikit::AlertView> notice_;
};

} // namespace pravelo::shell
