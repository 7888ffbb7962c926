// Child processes under ThreadSanitizer.
//
// QProcess starts its children with vfork semantics: clone() with CLONE_VM | CLONE_VFORK, so the
// child runs on the parent's memory until it calls exec. Every call the child makes on the way
// (closing and duplicating descriptors, signal masks) goes through the sanitizer's hooks, which
// then update the parent's own records: afterwards the parent can hold a lock the sanitizer no
// longer sees and report races on fields that every thread reads and writes under that lock.
//
// In the ThreadSanitizer test programs such a clone becomes a fork (which the sanitizer knows how
// to cross): the child runs the same start routine on a copy of the memory and ends with its
// result, and the parent gets the process descriptor it asked for through pidfd_open. Any other
// clone (threads) goes to the C library unchanged.
#if defined(__SANITIZE_THREAD__)

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

CloneFunction libraryClone()
{
    static const auto next = reinterpret_cast<CloneFunction>(dlsym(RTLD_NEXT, "clone"));
    return next;
}

} // namespace

extern "C" int clone(int (*start)(void *), void *stack, int flags, void *argument, ...) __THROW
{
    va_list rest;
    va_start(rest, argument);
    auto *parentTid = va_arg(rest, pid_t *);
    void *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);

    const int vforkLike = CLONE_VM | CLONE_VFORK;
    if ((flags & vforkLike) != vforkLike || (flags & (CLONE_THREAD | CLONE_SETTLS)) != 0)
        return libraryClone()(start, stack, flags, argument, parentTid, tls, childTid);

    const pid_t child = fork();
    if (child == 0)
        _exit(start(argument));
    if (child < 0)
        return -1;
    if (flags & CLONE_PIDFD) {
        const long descriptor = syscall(SYS_pidfd_open, child, 0);
        if (descriptor < 0) {
            const int error = errno;
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            errno = error;
            return -1;
        }
        *reinterpret_cast<int *>(parentTid) = static_cast<int>(descriptor);
    }
    return child;
}

#endif
