#pragma once
// The user-defaults store: QSettings of organisation "Tovan", application "Pravelo",
// or an INI file under PRAVELO_HOME. Keys are used exactly as the rest of the studio names them.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace pravelo::platform {

class UserDefaults {
public:
    static constexpr const char *kOrganization = "Tovan";
    static constexpr const char *kApplication = "Pravelo";

    // The process-wide store. Call from the main thread or guard externally: QSettings
    // itself is reentrant but this object is shared.
    static UserDefaults &standard();

    // A store over a given INI file (tests, tools).
    explicit UserDefaults(const QString &iniFile);
    UserDefaults();

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    bool boolValue(const QString &key, bool fallback = false) const;
    int intValue(const QString &key, int fallback = 0) const;
    double doubleValue(const QString &key, double fallback = 0.0) const;
    QString stringValue(const QString &key, const QString &fallback = {}) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    // Writes pending changes to storage; false when the store cannot be written.
    bool sync();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace pravelo::platform
