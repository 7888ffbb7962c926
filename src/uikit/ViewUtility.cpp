/*
 * Keeps track of which windows belong to the application and which are pushed on top, and shows
 * notices on the newest visible one. The order lives in numbered properties on the windows
 * themselves, so a destroyed window drops out without any list to clean up. Notices may be
 * requested from other threads: each is queued to the main thread, and only there is the target
 * view looked up, so it reflects the windows at that moment. With no window to show on, a notice
 * is dropped.
 */
#include "uikit/ViewUtility.h"

#include <QApplication>
#include <QMainWindow>
#include <QVariant>

#include <algorithm>

#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "platform/Log.h"
#include "uikit/ToastView.h"

namespace pravelo::uikit {

namespace {

constexpr const char *kWarningImage = "toast_wanning";

// The marks a window carries: its place among the application's windows, and among the pushed
// ones while it is pushed.
constexpr const char *kApplicationMark = "pravelo.applicationWindowOrder";
constexpr const char *kPushedMark = "pravelo.pushedWindowOrder";

// Places only grow, so a later window sorts after an earlier one. Main thread only.
qulonglong nextPlace()
{
    // Both marks draw from this one counter, so places can have gaps within a mark; only their
    // order matters.
    static qulonglong last = 0;
    return ++last;
}

// The living windows that carry `mark`, in the order of their places.
QList<QWidget *> windowsMarked(const char *mark)
{
    QList<std::pair<qulonglong, QWidget *>> marked;
    if (!QCoreApplication::instance())
        return {};
    // Qt's list also holds hidden windows and those with a parent, and promises no order, hence
    // the sort below.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const QVariant place = window->property(mark);
        if (place.isValid())
            marked.append({place.toULongLong(), window});
    }
    std::sort(marked.begin(), marked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> windows;
    for (const auto &[place, window] : marked)
        windows.append(window);
    return windows;
}

} // namespace

QApplication *ViewUtility::sharedApplication()
{
    // The cast gives null when there is no application object or it is not a widget application.
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

void ViewUtility::registerApplicationWindow(QWidget *window)
{
    // The first place is kept on a repeated call, so registering again cannot change which window
    // is the main one.
    if (window && !window->property(kApplicationMark).isValid())
        window->setProperty(kApplicationMark, nextPlace());
}

QWidget *ViewUtility::mainWindow()
{
    const QList<QWidget *> windows = windowsMarked(kApplicationMark);
    // The lowest place wins. If that window is destroyed, the next registered one takes over as
    // main.
    return windows.isEmpty() ? nullptr : windows.first();
}

QWidget *ViewUtility::activeWindow()
{
    return QApplication::activeWindow();
}

QWidget *ViewUtility::lastWindow()
{
    // Searched from the newest back: with A pushed before B and B hidden, A is returned. If none
    // is visible the main window is the fallback, hidden or not.
    const QList<QWidget *> pushed = subWindows();
    // A hidden pushed window (a screen handed over to another) does not count: what opens there
    // would never be seen.
    for (auto it = pushed.crbegin(); it != pushed.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return mainWindow();
}

QWidget *ViewUtility::contentView(QWidget *window)
{
    if (!window)
        return nullptr;
    // Using the central widget keeps overlays off a main window's menu and tool bars.
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->centralWidget())
        return main->centralWidget();
    return window;
}

QWidget *ViewUtility::mainView()
{
    return contentView(mainWindow());
}

QWidget *ViewUtility::lastWindowLastView()
{
    return contentView(lastWindow());
}

void ViewUtility::addWindow(QWidget *window)
{
    if (!window)
        return;
    // The Window flag keeps it a separate window; without it, it would be embedded in the main
    // one. Setting the parent hides the widget, so this must come before it is shown, and it also
    // makes the main window its owner.
    if (QWidget *main = mainWindow(); main && main != window && window->parentWidget() != main)
        window->setParent(main, window->windowFlags() | Qt::Window);
    window->show();
    window->raise();
    window->activateWindow();
    // Pushing A, B and then A again leaves the order B, A.
    window->setProperty(kPushedMark, nextPlace()); // pushed again: it is the newest now
}

void ViewUtility::removeLastWindow()
{
    // Hidden pushed windows count here, unlike in lastWindow.
    const QList<QWidget *> pushed = subWindows();
    if (!pushed.isEmpty())
        removeWindow(pushed.last());
}

void ViewUtility::removeWindow(QWidget *window)
{
    // An invalid value removes the property. The window is only forgotten as pushed; it is neither
    // closed nor hidden here.
    if (window)
        window->setProperty(kPushedMark, QVariant());
}

QList<QWidget *> ViewUtility::subWindows()
{
    return windowsMarked(kPushedMark);
}

void ViewUtility::postToMainThread(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        PV_LOG_WARN("ViewUtility: no application object, notice dropped");
        return;
    }
    // Queued even when called on the main thread, so the work runs after the caller has returned
    // to the event loop. It must therefore own what it uses, not refer to the caller's locals.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void ViewUtility::showToast(const QString &message, const QString &imageName)
{
    postToMainThread([message, imageName] {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        hideActivity(view); // a toast replaces a running loading indicator
        // The picture's name selects the toast that stays longer for reading.
        if (imageName == QLatin1String(kWarningImage))
            makeWarningToast(view, message);
        else
            makeToast(view, message, imageName);
    });
}

void ViewUtility::showToastSuccess(const QString &message)
{
    showToast(message, QStringLiteral("toast_succeed"));
}

void ViewUtility::showToastFail(const QString &message)
{
    showToast(message, QString::fromLatin1(kWarningImage));
}

void ViewUtility::showFailure(const QString &what, const QString &whatToDo, const QString &cause)
{
    // The cause goes to the log alone and is not shown to the user. It is logged before queueing,
    // so the record exists even if no window can show the alert.
    PV_LOG_WARN("failure told to the user: \"{}\"; cause: {}", what.toStdString(),
                cause.isEmpty() ? std::string("-") : cause.toStdString());
    postToMainThread([what, whatToDo] {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        hideActivity(view); // nothing is loading any more
        auto *alert = new AlertView();
        alert->show(what, whatToDo, nullptr, AlertViewTitleType::nomal, AlertViewButtonType::noCancleButton);
        // The alert has no parent here, so one that did not come up would otherwise stay in
        // memory.
        if (!alert->isVisible())
            alert->deleteLater();
    });
}

void ViewUtility::showLoadingWithTime(double seconds, std::function<void()> timeout)
{
    // Mutable, so that the handler can be replaced and moved out of the capture.
    postToMainThread([seconds, timeout = std::move(timeout)]() mutable {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        // Without a handler, running out of time shows a general failure toast.
        if (!timeout)
            timeout = [] { showToastFail(L10n::baseActionFailed.text()); };
        showActivity(view, seconds, std::move(timeout));
    });
}

void ViewUtility::hideLoading()
{
    // Queued like the showing, so a hide requested after a show on the same thread also runs after
    // it.
    postToMainThread([] { hideActivity(lastWindowLastView()); });
}

} // namespace pravelo::uikit
