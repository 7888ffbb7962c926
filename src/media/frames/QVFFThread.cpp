/*
 * Runs a body on a std::thread and lets other threads cancel it and wait for it. The object and
 * the running thread share a small block of flags, while threadId_ tells start, join and the
 * destructor whether they were called from the body itself. An object serves one run: once the
 * body has ended it cannot be started again.
 */
#include "media/frames/QVFFThread.h"

#include "platform/Log.h"

#include <pthread.h>
#include <system_error>

namespace pravelo::media {

namespace {
constexpr std::size_t kMaxThreadNameChars = 15; // the system's limit without the terminator
} // namespace

QVFFThread::QVFFThread(Body body) : body_(std::move(body)) {}

std::unique_ptr<QVFFThread> QVFFThread::startNamed(const std::string &name, Body body)
{
    auto thread = std::make_unique<QVFFThread>(std::move(body));
    thread->setName(name);
    if (!thread->start())
        return nullptr;
    return thread;
}

QVFFThread::~QVFFThread()
{
    cancel();
    if (isThisThread()) {
        // The body is releasing its own thread object: it cannot wait for itself.
        std::lock_guard lock(threadMutex_);
        if (thread_.joinable())
            thread_.detach();
        return;
    }
    join();
}

void QVFFThread::setName(const std::string &name)
{
    std::lock_guard lock(nameMutex_);
    // pthread_setname_np rejects a longer name outright instead of cutting it, so the cut is made
    // here.
    name_ = name.substr(0, kMaxThreadNameChars);
}

std::string QVFFThread::name() const
{
    std::lock_guard lock(nameMutex_);
    return name_;
}

bool QVFFThread::start()
{
    const std::string threadName = name();
    // Tested before locking: another thread may hold threadMutex_ in join while waiting for this
    // very body, and taking the lock here would deadlock.
    if (isThisThread()) {
        PV_LOG_ERROR("QVFFThread::start: thread \"{}\" is already running", threadName);
        return false;
    }
    std::lock_guard lock(threadMutex_);
    // joinable() covers a thread not yet joined; after join it turns false and isFinished() still
    // blocks a second run.
    if (thread_.joinable() || isFinished()) {
        PV_LOG_ERROR("QVFFThread::start: thread \"{}\" was started before", threadName);
        return false;
    }
    try {
        thread_ = std::thread([this, threadName, body = body_, state = state_] {
            // `this` is used only before the body runs: the body may release this object.
            threadId_.store(std::this_thread::get_id());
            if (!threadName.empty())
                pthread_setname_np(pthread_self(), threadName.c_str());
            if (!state->canceled.load() && body)
                body();
            state->finished.store(true);
        });
    } catch (const std::system_error &error) {
        PV_LOG_ERROR("QVFFThread::start: cannot start thread \"{}\": {}", threadName, error.what());
        return false;
    }
    return true;
}

void QVFFThread::join()
{
    if (isThisThread())
        return;
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable())
        thread_.join();
}

} // namespace pravelo::media
