/*
 * Reads and writes settings through one QSettings object chosen at construction. The typed readers
 * convert the stored value and give the caller's fallback for a missing key; sync() pushes changes
 * out and reports the result.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"

namespace pravelo::platform {

UserDefaults &UserDefaults::standard()
{
    static UserDefaults store;
    return store;
}

UserDefaults::UserDefaults()
{
    const QString file = AppPaths::settingsFile();
    if (file.isEmpty())
        settings_ = std::make_unique<QSettings>(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    else
        settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
}

UserDefaults::UserDefaults(const QString &iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat))
{
}

QVariant UserDefaults::value(const QString &key, const QVariant &fallback) const
{
    return settings_->value(key, fallback);
}

bool UserDefaults::boolValue(const QString &key, bool fallback) const
{
    // Read without the fallback, so that an invalid QVariant marks a missing key and a stored
    // false wins over a true fallback.
    const QVariant v = settings_->value(key);
    return v.isValid() ? v.toBool() : fallback;
}

int UserDefaults::intValue(const QString &key, int fallback) const
{
    bool ok = false;
    // A missing key and text that is no number both clear ok: "abc" gives the fallback, a stored 0
    // gives 0.
    const int v = settings_->value(key).toInt(&ok);
    return ok ? v : fallback;
}

double UserDefaults::doubleValue(const QString &key, double fallback) const
{
    bool ok = false;
    const double v = settings_->value(key).toDouble(&ok);
    return ok ? v : fallback;
}

QString UserDefaults::stringValue(const QString &key, const QString &fallback) const
{
    const QVariant v = settings_->value(key);
    return v.isValid() ? v.toString() : fallback;
}

void UserDefaults::setValue(const QString &key, const QVariant &value) { settings_->setValue(key, value); }

// Keys below this one go too: removing "a" also drops "a/b".
void UserDefaults::remove(const QString &key) { settings_->remove(key); }

bool UserDefaults::contains(const QString &key) const { return settings_->contains(key); }

bool UserDefaults::sync()
{
    settings_->sync();
    // QSettings keeps the first error it met, so false may stem from an earlier operation.
    return settings_->status() == QSettings::NoError;
}

} // namespace pravelo::platform
