#pragma once
// An environment variable set (or unset, for a null value) for one scope, restored after it.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace pravelo::test {

class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ScopedEnv(const char *name, const QString &value) : ScopedEnv(name, value.toLocal8Bit()) {}
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace pravelo::test
