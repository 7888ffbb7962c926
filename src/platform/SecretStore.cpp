/*
 * Keeps secrets in the desktop keyring and falls back to a SecretFile when the keyring does not
 * answer. The queued and the blocking calls end in the same readNow, writeNow and removeNow, which
 * combine the file with a keyring job run by askKeyring under a timeout. The first failure sets a
 * flag shared by all stores of the process, and from then on only the file is used. The file is
 * read before the keyring, so a successful keyring write must also erase the file's copy.
 * databasePassphrase builds on the blocking calls and creates a passphrase only when that cannot
 * hide an unreadable one.
 */
#include "platform/SecretStore.h"

#include "platform/Log.h"
#include "platform/StdText.h"
#include "platform/SecretFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <sys/random.h>

namespace pravelo::platform {

// What a keyring job came to, reduced to the three cases the callers tell apart.
struct SecretStore::KeyringAnswer {
    enum class Kind { Ok, NotFound, Away } kind = Kind::Away;
    QString value;  // a read's value when Ok
    QString reason; // the keyring's error text otherwise
};

namespace {

// Once set, no store of this process asks the keyring again: QtKeychain runs its jobs one after
// the other, so every later job would queue behind one that hangs.
std::atomic<bool> gKeyringAway{false};

QString service() { return QString::fromLatin1(SecretStore::kService); }

void markKeyringAway(const QString &reason, const QString &fallbackFile)
{
    // exchange returns the old value, so the warning is logged once per process even if several
    // stores fail together. Nothing here clears the flag again.
    if (!gKeyringAway.exchange(true))
        PV_LOG_WARN("SecretStore: the desktop keyring does not answer ({}); secrets are kept in {}, readable only "
                    "by this user",
                    text(reason), text(fallbackFile));
}

std::optional<QString> newPassphrase()
{
    QByteArray raw(static_cast<qsizetype>(SecretStore::kPassphraseBytes), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < raw.size()) {
        // getrandom may deliver fewer bytes than asked for, so the loop goes on behind those
        // already filled.
        const ssize_t n = ::getrandom(raw.data() + filled, static_cast<size_t>(raw.size() - filled), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            PV_LOG_ERROR("SecretStore: no random bytes from the system: {}", std::strerror(errno));
            return std::nullopt;
        }
        filled += n;
    }
    // Each byte becomes two lowercase digits, 0xAF giving "af"; wellFormedPassphrase relies on
    // this length and alphabet.
    const QString hex = QString::fromLatin1(raw.toHex());
    raw.fill('\0');
    return hex;
}

// A stored passphrase that is not what newPassphrase() makes (an empty one would even leave the
// database unencrypted) is refused rather than used.
bool wellFormedPassphrase(const QString &passphrase)
{
    if (passphrase.size() != static_cast<qsizetype>(2 * SecretStore::kPassphraseBytes))
        return false;
    for (const QChar c : passphrase) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

} // namespace

SecretStore::SecretStore(std::chrono::milliseconds keyringTimeout)
    : keyringTimeout_(keyringTimeout), fallbackFile_(SecretFile::defaultPath())
{
}

SecretStore::~SecretStore() = default;

bool SecretStore::keyringAway() { return gKeyringAway.load(); }

bool SecretStore::keyringUsable()
{
    if (gKeyringAway.load())
        return false;
    // Without an application object there is no event loop to deliver a job's answer or the
    // timeout.
    if (!QCoreApplication::instance()) {
        markKeyringAway(QStringLiteral("no Qt application object to run the keyring jobs"), fallbackFile_);
        return false;
    }
    return true;
}

// Starts a job that the caller has filled in and calls done once, with the job's result or with
// Away after the timeout. Both handlers are bound to context_, so neither runs once the store is
// gone, and done is then not called. Must run on the thread of context_, which becomes the timer's
// parent.
void SecretStore::askKeyring(QKeychain::Job *job, const QString &key, KeyringHandler done)
{
    using Kind = KeyringAnswer::Kind;
    job->setKey(key);
    // The job frees itself once it finishes, also after this store stopped waiting or is gone. It
    // must not be deleted while it runs: the keyring library still holds a pointer to it.
    job->setAutoDelete(true);
    // Whichever of the job and the timer comes first sets this; the other then finds it true and
    // returns. A job that ends after its timeout therefore changes nothing.
    auto settled = std::make_shared<bool>(false); // on the store's thread only
    auto *timer = new QTimer(&context_);
    timer->setSingleShot(true);

    QObject::connect(job, &QKeychain::Job::finished, &context_, [settled, timer, done](QKeychain::Job *finished) {
        if (std::exchange(*settled, true))
            return;
        timer->deleteLater();
        KeyringAnswer answer;
        switch (finished->error()) {
        case QKeychain::NoError:
            answer.kind = Kind::Ok;
            // Only a read job carries a text; for writes and deletions the value stays empty.
            if (const auto *read = qobject_cast<const QKeychain::ReadPasswordJob *>(finished))
                answer.value = read->textData();
            break;
        case QKeychain::EntryNotFound:
            answer.kind = Kind::NotFound;
            answer.reason = finished->errorString();
            break;
        // Any other error counts as a keyring that is away, a refused access as much as a missing
        // service.
        default:
            answer.kind = Kind::Away;
            answer.reason = finished->errorString();
            break;
        }
        done(answer);
    });
    QObject::connect(timer, &QTimer::timeout, &context_, [settled, timer, done, ms = keyringTimeout_.count()] {
        if (std::exchange(*settled, true))
            return;
        timer->deleteLater();
        done({Kind::Away, {}, QStringLiteral("no answer within %1 ms").arg(ms)});
    });
    // The timer runs before the job starts, so the limit also covers the time the job spends
    // queued behind others.
    timer->start(keyringTimeout_);
    job->start();
}

// Looks in the file first and asks the keyring only when the key is not there. Without the key in
// either place the answer depends on what could be checked: NotFound if the file was readable and
// the keyring has no such entry, Unavailable if the keyring did not answer, Failed if the file was
// unreadable.
void SecretStore::readNow(const QString &key, ReadHandler done)
{
    using Kind = KeyringAnswer::Kind;
    const SecretFile::Contents file = SecretFile(fallbackFile_).load();
    if (const auto it = file.entries.constFind(key); it != file.entries.cend()) {
        PV_LOG_DEBUG("SecretStore: read \"{}\" from {}", text(key), text(fallbackFile_));
        done({SecretStatus::Ok, *it});
        return;
    }
    // An unreadable file may hold the key: never report it as absent.
    const SecretStatus notHere = file.state == SecretFile::State::Unreadable ? SecretStatus::Failed
                                                                             : SecretStatus::NotFound;
    // An unreadable file outweighs a silent keyring: Failed stops databasePassphrase in both of
    // its modes, Unavailable only when it is told to wait.
    const SecretStatus away = notHere == SecretStatus::Failed ? SecretStatus::Failed : SecretStatus::Unavailable;
    if (!keyringUsable()) {
        done({away, {}});
        return;
    }
    askKeyring(new QKeychain::ReadPasswordJob(service()), key,
               [this, key, notHere, away, done](const KeyringAnswer &answer) {
                   switch (answer.kind) {
                   case Kind::Ok:
                       PV_LOG_DEBUG("SecretStore: read \"{}\" from the keyring", text(key));
                       done({SecretStatus::Ok, answer.value});
                       return;
                   case Kind::NotFound:
                       done({notHere, {}});
                       return;
                   case Kind::Away:
                       markKeyringAway(answer.reason, fallbackFile_);
                       done({away, {}});
                       return;
                   }
               });
}

// Writes to the keyring, or to the file when the keyring is away or refuses. Ok means that the
// next read will find this value, wherever it went.
void SecretStore::writeNow(const QString &key, const QString &value, DoneHandler done)
{
    using Kind = KeyringAnswer::Kind;
    const auto writeFile = [this, key, value, done] {
        const bool ok = SecretFile(fallbackFile_).put(key, value);
        if (ok)
            PV_LOG_DEBUG("SecretStore: kept \"{}\" in {}", text(key), text(fallbackFile_));
        done(ok ? SecretStatus::Ok : SecretStatus::Failed);
    };
    if (!keyringUsable()) {
        writeFile();
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(service());
    // The value must be in the job before askKeyring starts it.
    job->setTextData(value);
    askKeyring(job, key, [this, key, done, writeFile](const KeyringAnswer &answer) {
        // NotFound makes no sense for a write, so everything but Ok leads to the file. An older
        // value still in the keyring does no harm there, since reads try the file first.
        if (answer.kind != Kind::Ok) {
            markKeyringAway(answer.reason, fallbackFile_);
            writeFile();
            return;
        }
        // A copy written while the keyring was away is read first and would hide the new value.
        if (!SecretFile(fallbackFile_).erase(key)) {
            PV_LOG_ERROR("SecretStore: \"{}\" is in the keyring but an older copy stays in {}", text(key),
                         text(fallbackFile_));
            done(SecretStatus::Failed);
            return;
        }
        PV_LOG_DEBUG("SecretStore: kept \"{}\" in the keyring", text(key));
        done(SecretStatus::Ok);
    });
}

// Removes the key from both places, the file first and whatever the keyring then does. Ok needs
// both to be rid of it.
void SecretStore::removeNow(const QString &key, DoneHandler done)
{
    using Kind = KeyringAnswer::Kind;
    const bool fileOk = SecretFile(fallbackFile_).erase(key);
    // With the keyring away its copy may live on, so even a successful erase in the file is
    // reported as Unavailable, not Ok.
    const SecretStatus away = fileOk ? SecretStatus::Unavailable : SecretStatus::Failed;
    if (!keyringUsable()) {
        done(away);
        return;
    }
    askKeyring(new QKeychain::DeletePasswordJob(service()), key,
               [this, key, fileOk, away, done](const KeyringAnswer &answer) {
                   // NotFound passes as success, because the entry is absent as requested.
                   if (answer.kind == Kind::Away) {
                       markKeyringAway(answer.reason, fallbackFile_);
                       done(away);
                       return;
                   }
                   PV_LOG_DEBUG("SecretStore: removed \"{}\"", text(key));
                   done(fileOk ? SecretStatus::Ok : SecretStatus::Failed);
               });
}

void SecretStore::read(const QString &key, ReadHandler done)
{
    // Queued even when called on the store's own thread, so done never runs before read returns.
    // It runs on the thread of context_, and a call still queued when the store goes is dropped.
    // write and remove work the same way.
    QMetaObject::invokeMethod(&context_, [this, key, done = std::move(done)] { readNow(key, done); },
                              Qt::QueuedConnection);
}

void SecretStore::write(const QString &key, const QString &value, DoneHandler done)
{
    QMetaObject::invokeMethod(&context_, [this, key, value, done = std::move(done)] { writeNow(key, value, done); },
                              Qt::QueuedConnection);
}

void SecretStore::remove(const QString &key, DoneHandler done)
{
    QMetaObject::invokeMethod(&context_, [this, key, done = std::move(done)] { removeNow(key, done); },
                              Qt::QueuedConnection);
}

// Runs one operation and spins a local event loop until it answers. Every operation answers
// exactly once: from the file at once, or from the keyring job, or from its timeout.
template <typename Result, typename Start> Result SecretStore::waitFor(Start start)
{
    // The callback refers to these locals, which holds because its single call comes before this
    // function returns. Call it on the store's thread and keep the store alive meanwhile: if
    // context_ went, nothing would end the loop.
    std::optional<Result> result;
    QEventLoop *waiting = nullptr;
    start([&result, &waiting](const Result &answer) {
        result = answer;
        // Still null when the answer comes from within start, as it does from the file. The loop
        // is then skipped altogether, since a quit before exec would have no effect and exec would
        // wait for good.
        if (waiting)
            waiting->quit();
    });
    if (!result) {
        QEventLoop loop;
        waiting = &loop;
        // User input is held back, but other events are delivered, so queued operations of this
        // store may run during the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return *result;
}

SecretResult SecretStore::readSync(const QString &key)
{
    return waitFor<SecretResult>([&](ReadHandler done) { readNow(key, std::move(done)); });
}

SecretStatus SecretStore::writeSync(const QString &key, const QString &value)
{
    return waitFor<SecretStatus>([&](DoneHandler done) { writeNow(key, value, std::move(done)); });
}

SecretStatus SecretStore::removeSync(const QString &key)
{
    return waitFor<SecretStatus>([&](DoneHandler done) { removeNow(key, std::move(done)); });
}

// Returns the stored passphrase or creates one; the last field of the result is true only for a
// new one. Creating needs certainty, because a new passphrase would not open a database encrypted
// with the old one. A malformed or unreadable entry is therefore an error, and only NotFound, or
// Unavailable in a mode other than Wait, goes on to create.
PassphraseResult SecretStore::databasePassphrase(WhenKeyringAway whenAway)
{
    const QString key = QString::fromLatin1(kDatabasePassphraseKey);
    const SecretResult stored = readSync(key);
    switch (stored.status) {
    case SecretStatus::Ok:
        if (!wellFormedPassphrase(stored.value)) {
            PV_LOG_ERROR("SecretStore: the stored \"{}\" is malformed; it is neither used nor replaced", text(key));
            return {SecretStatus::Failed, {}, false};
        }
        return {SecretStatus::Ok, stored.value, false};
    case SecretStatus::Failed:
        PV_LOG_ERROR("SecretStore: \"{}\" cannot be read; none is created", text(key));
        return {SecretStatus::Failed, {}, false};
    case SecretStatus::Unavailable:
        if (whenAway == WhenKeyringAway::Wait) {
            PV_LOG_WARN("SecretStore: \"{}\" may be in the keyring, which does not answer; none is created", text(key));
            return {SecretStatus::Unavailable, {}, false};
        }
        // The failed read has already marked the keyring as away, so writeSync below goes straight
        // to the file without a second timeout.
        break;
    case SecretStatus::NotFound:
        break;
    }
    const std::optional<QString> passphrase = newPassphrase();
    if (!passphrase)
        return {SecretStatus::Failed, {}, false};
    // Stored before it is handed out: a database encrypted with a passphrase that was not kept
    // could not be opened at the next start.
    if (writeSync(key, *passphrase) != SecretStatus::Ok) {
        PV_LOG_ERROR("SecretStore: a new \"{}\" could not be stored; none is used", text(key));
        return {SecretStatus::Failed, {}, false};
    }
    PV_LOG_INFO("SecretStore: created \"{}\"", text(key));
    return {SecretStatus::Ok, *passphrase, true};
}

} // namespace pravelo::platform
