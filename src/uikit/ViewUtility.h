#pragma once
// Which window is "current" for dialogs, toasts and the loading indicator, and the entry points
// through which any thread shows a toast, a failure alert or the loading indicator.
//
// Qt keeps the windows but not the order they came in, so each window carries its place as a mark
// of its own: the application's windows in the order they were registered (the main window
// first), and the windows that dialogs opened in, pushed with addWindow() and taken out again
// with removeWindow(), so that a toast raised while such a dialog is open lands in the dialog's
// window. A window that goes takes its mark with it; nothing here outlives the windows.

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QApplication;

namespace pravelo::uikit {

class ViewUtility {
public:
    // The application object (nullptr before it exists).
    static QApplication *sharedApplication();

    // The window operations below are for the main thread only.

    // Adds a window to the application's window list (ignored when already listed).
    static void registerApplicationWindow(QWidget *window);

    // The first window of the application's list that still exists; nullptr when there is none.
    static QWidget *mainWindow();
    // The window that has the keyboard focus now, which may be none.
    static QWidget *activeWindow();
    // The newest shown window pushed by a dialog, else mainWindow().
    static QWidget *lastWindow();
    // The content view of a window: a main window's central widget, else the window itself.
    static QWidget *contentView(QWidget *window);
    static QWidget *mainView();
    static QWidget *lastWindowLastView();

    // Makes `window` a child window of the main window, shown above it with the keyboard focus,
    // and pushes it. Without a main window it opens as a window of its own and is still pushed.
    static void addWindow(QWidget *window);
    // Pops the newest pushed window without closing or hiding it; nothing when none is pushed.
    static void removeLastWindow();
    // Takes `window` out of the pushed windows wherever it stands (a dialog closing under a newer
    // one), without closing or hiding it; nothing when it is not pushed.
    static void removeWindow(QWidget *window);
    // The pushed windows that still exist, oldest first.
    static QList<QWidget *> subWindows();

    // Any thread. Each posts its work to the main thread and returns at once; posted calls run in
    // the order they were made. A toast first hides a running loading indicator of the same view.
    static void showToastSuccess(const QString &message);
    static void showToastFail(const QString &message);
    // A failure the user caused or met: an alert over the current window that names what happened
    // (its title) and what to do (its message), both in the interface's language, and stays until
    // the user closes it. `cause`, a raw error text, goes to the log only, never on screen.
    static void showFailure(const QString &what, const QString &whatToDo, const QString &cause = {});
    // The loading indicator over lastWindow()'s content view for at most `seconds`. When the time
    // runs out first, `timeout` runs; without one, the failure toast says "baseActionFailed".
    static void showLoadingWithTime(double seconds, std::function<void()> timeout = {});
    // Hides the indicator of lastWindow()'s content view; its time-out no longer fires.
    static void hideLoading();

private:
    static void postToMainThread(std::function<void()> work);
    static void showToast(const QString &message, const QString &imageName);
};

} // namespace pravelo::uikit
