/*
 * Returns the stored installation id, creating and saving one when the stored text is missing or
 * empty.
 */
#include "devices/InstallationId.h"

#include <QUuid>

#include <mutex>

namespace pravelo::devices {

QString getUuid(pravelo::platform::UserDefaults &store)
{
    static std::mutex mutex; // serialises the read-or-create of the id
    // Held from read to write; otherwise two first callers could return different ids.
    std::lock_guard lock(mutex);
    const QString key = QString::fromLatin1(kSavedUuidKey);
    const QString saved = store.stringValue(key);
    if (!saved.isEmpty())
        return saved;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.setValue(key, made);
    store.sync();
    return made;
}

} // namespace pravelo::devices
