#include "uikit/ViewUtility.h"

#include <QApplication>
#include <QMainWindow>

#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "platform/Log.h"
#include "uikit/ToastView.h"

namespace pravelo::uikit {

namespace {
constexpr const char *kWarningImage = "toast_wanning";
}

QApplication *ViewUtility::sharedApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

ViewUtility &ViewUtility::shared()
{
    static ViewUtility *instance = new ViewUtility(); // lives as long as the process
    return *instance;
}

void ViewUtility::registerApplicationWindow(QWidget *window)
{
    if (window && !applicationWindows_.contains(window))
        applicationWindows_.append(window);
}

QWidget *ViewUtility::mainWindow()
{
    for (const QPointer<QWidget> &window : shared().applicationWindows_) {
        if (window)
            return window;
    }
    return nullptr;
}

QWidget *ViewUtility::activeWindow()
{
    return QApplication::activeWindow();
}

QWidget *ViewUtility::lastWindow()
{
    const auto &pushed = shared().subWindows_;
    // A pushed window that was destroyed without being popped no longer counts, nor one that is
    // hidden (a screen handed over to another): what opens there would never be seen.
    for (auto it = pushed.crbegin(); it != pushed.crend(); ++it) {
        if (*it && (*it)->isVisible())
            return *it;
    }
    return mainWindow();
}

QWidget *ViewUtility::contentView(QWidget *window)
{
    if (!window)
        return nullptr;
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
    if (QWidget *main = mainWindow(); main && main != window && window->parentWidget() != main)
        window->setParent(main, window->windowFlags() | Qt::Window);
    window->show();
    window->raise();
    window->activateWindow();
    subWindows_.append(window);
}

void ViewUtility::removeLastWindow()
{
    if (!subWindows_.isEmpty())
        subWindows_.removeLast();
}

void ViewUtility::removeWindow(QWidget *window)
{
    if (window)
        subWindows_.removeIf([window](const QPointer<QWidget> &pushed) { return pushed == window; });
}

QList<QWidget *> ViewUtility::subWindows() const
{
    QList<QWidget *> windows;
    for (const QPointer<QWidget> &window : subWindows_)
        windows.append(window.data());
    return windows;
}

void ViewUtility::postToMainThread(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        PV_LOG_WARN("ViewUtility: no application object, notice dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void ViewUtility::showToast(const QString &message, const QString &imageName)
{
    postToMainThread([message, imageName] {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        hideActivity(view); // a toast replaces a running loading indicator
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
    PV_LOG_WARN("failure told to the user: \"{}\"; cause: {}", what.toStdString(),
                cause.isEmpty() ? std::string("-") : cause.toStdString());
    postToMainThread([what, whatToDo] {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        hideActivity(view); // nothing is loading any more
        auto *alert = new AlertView();
        alert->show(what, whatToDo, nullptr, AlertViewTitleType::nomal, AlertViewButtonType::noCancleButton);
        if (!alert->isVisible())
            alert->deleteLater();
    });
}

void ViewUtility::showLoadingWithTime(double seconds, std::function<void()> timeout)
{
    postToMainThread([seconds, timeout = std::move(timeout)]() mutable {
        QWidget *view = lastWindowLastView();
        if (!view)
            return;
        if (!timeout)
            timeout = [] { showToastFail(L10n::baseActionFailed.text()); };
        showActivity(view, seconds, std::move(timeout));
    });
}

void ViewUtility::hideLoading()
{
    postToMainThread([] { hideActivity(lastWindowLastView()); });
}

} // namespace pravelo::uikit
