#pragma once
// Application-wide objects that must end while the application still exists.
//
// A child of the application is deleted by QObject's destructor, after QCoreApplication::instance()
// is already null. That is too late for a network manager: its worker thread closes its cached TLS
// connections as it ends, and the TLS layer looks the application up to do so. Objects handed
// here are deleted from the application's destructor instead, newest first, while it still exists.

class QObject;

namespace pravelo::platform {

void endBeforeApplication(QObject *object);

} // namespace pravelo::platform
