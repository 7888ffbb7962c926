/*
 * Splits a platform record between two places and joins it again: secrets go one by one to the
 * secret store, the rest as one JSON text to the user defaults. Saving writes the secrets first,
 * then the text, and removes the secrets of dropped accounts last. Loading parses the text, fills
 * in the secrets, and calls the save itself when the text still held some. Both directions build
 * their keys with secretKey, so the type and user id must stay the same between a save and the
 * next load.
 */
#include "live/LivePlatformStore.h"

#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

namespace pravelo::live {

using platform::SecretStatus;

namespace {

const QString kPlatformOwner = QStringLiteral("platform");

// Empty only for an account without an id; saveJsonToLocal hands out ids before it calls this.
QString ownerOf(const LivePlatformChoseInfo &account)
{
    return account.userId.value_or(QString());
}

bool holdsSecret(const LivePlatformChoseInfo &record)
{
    for (SecretField f : kSecretFields)
        if (record.secret(f))
            return true;
    return false;
}

// The user ids of the accounts stored under a type now, to find secrets of deleted accounts.
QSet<QString> storedOwners(const QVariant &stored)
{
    // An invalid or unparsable old value leaves this set empty, so no secret is removed on its
    // account.
    QSet<QString> owners;
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
    const QJsonValue accounts = doc.object().value(QLatin1String("account"));
    for (const QJsonValue &a : accounts.toArray()) {
        const QJsonValue id = a.toObject().value(QLatin1String("userId"));
        if (id.isString())
            owners.insert(id.toString());
    }
    return owners;
}

} // namespace

LivePlatformStore::LivePlatformStore(platform::UserDefaults &defaults, platform::SecretStore &secrets)
    : defaults_(defaults), secrets_(secrets)
{
}

// For type "Twitch" and user id "42" the key begins "live/Twitch/42/". All three parts are filled
// in by one call, so a "%3" inside a user id is not replaced in turn.
QString LivePlatformStore::secretKey(const QString &type, const QString &userId, SecretField field)
{
    return QStringLiteral("live/%1/%2/%3").arg(type, userId, QString::fromLatin1(secretFieldName(field)));
}

// Makes the secret store match the record: a secret that is set is written, and one that is unset
// is removed.
bool LivePlatformStore::storeSecrets(const QString &type, const QString &owner, const LivePlatformChoseInfo &record)
{
    for (SecretField f : kSecretFields) {
        // A secret the keyring could not give is not in memory: leave the stored one alone.
        if (record.unreadableSecrets.count(f))
            continue;
        const QString key = secretKey(type, owner, f);
        const auto &value = record.secret(f);
        const SecretStatus status = value ? secrets_.writeSync(key, *value) : secrets_.removeSync(key);
        // A write must answer Ok. A removal may answer anything but Failed, since a secret that
        // was not there is as good as removed.
        if (status == SecretStatus::Failed || (value && status != SecretStatus::Ok)) {
            PV_LOG_ERROR("saveJsonToLocal cannot store the secret {}", key.toStdString());
            return false;
        }
    }
    return true;
}

// Results are ignored: by now the stored text no longer lists this owner.
void LivePlatformStore::forgetSecrets(const QString &type, const QString &owner)
{
    for (SecretField f : kSecretFields)
        secrets_.removeSync(secretKey(type, owner, f));
}

bool LivePlatformStore::saveJsonToLocal(const LivePlatformChoseInfo &record)
{
    // The type is the settings key and a part of each secret's key, so nothing can be stored
    // without it.
    if (!record.type() || record.type()->isEmpty()) {
        PV_LOG_ERROR("saveJsonToLocal without a type: nothing stored");
        return false;
    }
    const QString type = *record.type();
    // The accounts are shared pointers, so the new id lands in the caller's own objects and the
    // next save finds the same keys.
    for (const auto &a : record.account)
        if (a && (!a->userId || a->userId->isEmpty()))
            a->userId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Read before the new text replaces it: it is needed to restore the value after a failed write
    // and to find accounts that have since been deleted.
    const QVariant old = defaults_.value(type);
    if (!storeSecrets(type, kPlatformOwner, record))
        return false;
    QSet<QString> kept;
    for (const auto &a : record.account) {
        if (!a)
            continue;
        if (!storeSecrets(type, ownerOf(*a), *a))
            return false;
        kept.insert(ownerOf(*a));
    }

    const QString text = QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    defaults_.setValue(type, text);
    if (!defaults_.sync()) {
        if (old.isValid())
            defaults_.setValue(type, old);
        PV_LOG_ERROR("saveJsonToLocal cannot write the settings for type: {}", type.toStdString());
        return false;
    }
    // Only once the new text is stored: secrets of deleted accounts go.
    for (const QString &owner : storedOwners(old))
        if (!kept.contains(owner))
            forgetSecrets(type, owner);
    PV_LOG_INFO("saveJsonToLocal type: {}", type.toStdString());
    return true;
}

// Ok fills the field and NotFound leaves it unset. Any other answer marks it unreadable, which
// makes a later storeSecrets skip it; without the mark, the unset field would be taken as deleted
// and the stored secret removed.
void LivePlatformStore::readSecrets(const QString &type, const QString &owner, LivePlatformChoseInfo &record)
{
    for (SecretField f : kSecretFields) {
        if (record.secret(f))
            continue; // came with an old text; migrated by the caller
        const platform::SecretResult r = secrets_.readSync(secretKey(type, owner, f));
        if (r.status == SecretStatus::Ok)
            record.secret(f) = r.value;
        else if (r.status != SecretStatus::NotFound)
            record.unreadableSecrets.insert(f);
    }
}

LivePlatformChoseInfoPtr LivePlatformStore::getDataFormLocalJson(const QString &type)
{
    // The trace of a normal load (nothing stored is normal too): debug lines, not errors.
    PV_LOG_DEBUG("getDataFormLocalJson type: {}", type.toStdString());
    const QVariant stored = defaults_.value(type);
    if (!stored.isValid()) {
        PV_LOG_DEBUG("getDataFormLocalJson json:");
        return nullptr;
    }
    const QString text = stored.toString();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        PV_LOG_ERROR("getDataFormLocalJson json: unreadable ({} characters), kept as {}", text.size(),
                     unreadableKey(type).toStdString());
        // The original stays under its own key too, so each read repeats this copy until a save
        // replaces the text.
        defaults_.setValue(unreadableKey(type), stored);
        defaults_.sync();
        return nullptr;
    }
    auto record = LivePlatformChoseInfo::fromJson(doc.object());
    PV_LOG_DEBUG("getDataFormLocalJson json: {} characters, {} accounts", text.size(), record->account.size());

    // This must be asked before readSecrets fills the record; afterwards any account with a stored
    // secret would look like one to migrate.
    bool migrate = holdsSecret(*record);
    for (const auto &a : record->account)
        migrate = migrate || holdsSecret(*a);

    // The record answers to the key it was stored under.
    record->setType(type);
    readSecrets(type, kPlatformOwner, *record);
    for (const auto &a : record->account) {
        if (a->userId && !a->userId->isEmpty())
            readSecrets(type, *a->userId, *a);
        else if (holdsSecret(*a))
            migrate = true; // gets an id and a key of its own when written again
    }
    if (migrate) {
        PV_LOG_ERROR("getDataFormLocalJson moves the secrets of type {} to the secret store", type.toStdString());
        // The save puts the secrets in the secret store before it replaces the text, and accounts
        // without an id get theirs in the record returned here.
        saveJsonToLocal(*record);
    }
    return record;
}

} // namespace pravelo::live
