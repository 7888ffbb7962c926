#pragma once
// Runs work on the thread of a context object: at once when called there, else posted to it. The
// camera-settings side writes a camera's models only on the camera's (main) thread.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <utility>

namespace pravelo::camerasettings {

template <class Context>
void onMainThread(const QPointer<Context> &context, std::function<void()> work)
{
    if (!context)
        return;
    if (QThread::currentThread() == context->thread())
        work();
    else
        QMetaObject::invokeMethod(context.data(), std::move(work), Qt::QueuedConnection);
}

} // namespace pravelo::camerasettings
