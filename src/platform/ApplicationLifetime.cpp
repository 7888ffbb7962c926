#include "platform/ApplicationLifetime.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <vector>

namespace pravelo::platform {

namespace {

// Touched only on the GUI thread, like the application itself.
std::vector<QPointer<QObject>> &pending()
{
    static std::vector<QPointer<QObject>> objects;
    return objects;
}

bool routineAdded = false;

void endAll()
{
    // The routine runs once per application: a later application registers it again.
    routineAdded = false;
    std::vector<QPointer<QObject>> objects;
    objects.swap(pending());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        delete it->data();
}

} // namespace

void endBeforeApplication(QObject *object)
{
    if (!object)
        return;
    pending().emplace_back(object);
    if (!routineAdded) {
        routineAdded = true;
        qAddPostRoutine(endAll);
    }
}

} // namespace pravelo::platform
