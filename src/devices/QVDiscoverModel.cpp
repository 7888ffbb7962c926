/*
 * Stores a camera's full name and derives the short one from a copy.
 */
#include "devices/QVDiscoverModel.h"

namespace pravelo::devices {

void QVDiscoverModel::setDeviceName(const QString &name)
{
    deviceName_ = name;
    shortDeviceName_ = QString(name).remove(QStringLiteral("TOVAN "));
}

} // namespace pravelo::devices
