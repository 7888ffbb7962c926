#pragma once
// Keeps the four platform records: each as one compact JSON text in the user-defaults store under
// its type ("Facebook", "YouTube", "Twitch", "RTMP"), and every token, refresh token, stream key
// and push address in the secret store under "live/<type>/<userId>/<field>" (the platform record's
// own under "live/<type>/platform/<field>").
//
// - A save that cannot store a secret, or cannot write the settings, keeps the old stored value.
// - A stored value that is not a JSON object is copied to "<type>-unreadable" when it is read, so
//   the next save does not lose it; the read then answers nothing.
// - A stored text still holding secrets (written by an older program) is migrated when read: the
//   secrets go to the secret store and the text is written again without them.
// - The log tells types, lengths and counts, never a value.
//
// Threads: GUI thread only (the secret store's synchronous forms spin its event loop).

#include "live/LivePlatformChoseInfo.h"

#include <QString>

namespace pravelo::platform {
class SecretStore;
class UserDefaults;
} // namespace pravelo::platform

namespace pravelo::live {

class LivePlatformStore {
public:
    LivePlatformStore(platform::UserDefaults &defaults, platform::SecretStore &secrets);

    // Stores a platform record with its accounts. An account without a user id gets a generated
    // one first (its secrets need a key). False when nothing was changed in storage.
    bool saveJsonToLocal(const LivePlatformChoseInfo &platformRecord);
    // A new record read from what is stored under the type, or nullptr when nothing (readable) is.
    LivePlatformChoseInfoPtr getDataFormLocalJson(const QString &type);

    static QString secretKey(const QString &type, const QString &userId, SecretField field);
    static QString unreadableKey(const QString &type) { return type + QStringLiteral("-unreadable"); }

private:
    bool storeSecrets(const QString &type, const QString &owner, const LivePlatformChoseInfo &record);
    void readSecrets(const QString &type, const QString &owner, LivePlatformChoseInfo &record);
    void forgetSecrets(const QString &type, const QString &owner);

    platform::UserDefaults &defaults_;
    platform::SecretStore &secrets_;
};

} // namespace pravelo::live
