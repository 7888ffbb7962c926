// The secret store on its three roads: a private file when there is no session bus, a real
// Secret Service (gnome-keyring in a private D-Bus session), and a Secret Service that never
// answers. The last two run only inside tests/platform/with-secret-service.sh, which CTest
// starts with the matching mode; elsewhere they are skipped, so a developer's own keyring is
// never touched.

#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "platform/SecretFile.h"
#include "platform/SecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/stat.h>

using namespace pravelo::platform;

using pravelo::platform::AppPaths;
using pravelo::platform::PassphraseResult;
using pravelo::platform::SecretFile;
using pravelo::platform::SecretResult;
using pravelo::platform::SecretStatus;
using pravelo::platform::SecretStore;
using WhenAway = SecretStore::WhenKeyringAway;

namespace {

// QtKeychain runs its jobs on a Qt event loop: one application object for the whole program.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "pravelo_platform_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
    }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment *const qtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

constexpr const char *kServiceModeEnv = "PRAVELO_TEST_SECRET_SERVICE";
constexpr const char *kAwayWarning = "the desktop keyring does not answer";

unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0600);
}

bool isPassphrase(const QString &s)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(s).hasMatch();
}

// Waits for an asynchronous answer, with a generous bound so a lost callback fails instead of hanging.
template <typename T> std::optional<T> await(const std::function<void(std::function<void(const T &)>)> &start)
{
    std::optional<T> answer;
    QEventLoop loop;
    start([&](const T &value) {
        answer = value;
        loop.quit();
    });
    const bool answeredInline = answer.has_value();
    EXPECT_FALSE(answeredInline) << "the callback ran inside the call that started the operation";
    if (!answer) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer;
}

// PRAVELO_HOME in a fresh folder and the log in a file the test reads back.
class SecretStoreTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        qputenv(AppPaths::kHomeEnv, QFile::encodeName(home()));
        pravelo::log::LogConfig config;
        config.directory = QFile::encodeName(tmp_.path() + "/logs").toStdString();
        config.level = pravelo::log::Level::Trace; // even debug lines must not carry a secret
        ASSERT_TRUE(pravelo::log::init(config));
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pravelo::log::shutdown();
        qunsetenv(AppPaths::kHomeEnv);
    }
    QString home() const { return tmp_.path() + "/home"; }
    QString logText() const
    {
        pravelo::log::flush();
        return QString::fromUtf8(readFile(tmp_.path() + "/logs/Pravelo.log"));
    }

    QTemporaryDir tmp_;
};

// -------------------------------------------------------------------------------------------
// No session bus: everything goes to the private file.

class SecretStoreFileTest : public SecretStoreTestBase {
protected:
    void SetUp() override
    {
        SecretStoreTestBase::SetUp();
        // No bus address, no per-user bus socket, no display to autolaunch one from.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        QDir().mkpath(tmp_.path() + "/run");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp_.path() + "/run"));
    }
};

TEST_F(SecretStoreFileTest, KeepsSecretsInAPrivateFileAndWarnsOncePerProcess)
{
    const bool awayBefore = SecretStore::keyringAway();
    const QString camera = "cam-1-access_pwd";
    const QString awkward = QString::fromUtf8("p\xc3\xa4ss \"w\xc3\xb6rd\"\n\\ 7Qz");

    const mode_t oldMask = ::umask(0); // a careless umask must not open the file to others
    SecretStore store;
    const SecretStatus first = store.writeSync(camera, "pw-a81f3c");
    ::umask(oldMask);
    EXPECT_EQ(first, SecretStatus::Ok);
    EXPECT_TRUE(SecretStore::keyringAway());
    EXPECT_EQ(store.fallbackFile(), AppPaths::dataDir() + "/Pravelo.secrets");
    EXPECT_EQ(modeOf(store.fallbackFile()), 0600u);

    EXPECT_EQ(store.writeSync(camera, "pw-b72e4d"), SecretStatus::Ok);
    const auto written = await<SecretStatus>([&](auto done) { store.write("token", awkward, done); });
    EXPECT_EQ(written, SecretStatus::Ok);
    EXPECT_EQ(modeOf(store.fallbackFile()), 0600u);

    SecretStore later; // another instance, as on the next start
    const SecretResult camRead = later.readSync(camera);
    EXPECT_EQ(camRead.status, SecretStatus::Ok);
    EXPECT_EQ(camRead.value, "pw-b72e4d");
    const auto tokenRead = await<SecretResult>([&](auto done) { later.read("token", done); });
    ASSERT_TRUE(tokenRead);
    EXPECT_EQ(tokenRead->status, SecretStatus::Ok);
    EXPECT_EQ(tokenRead->value, awkward);

    // Gone from the file, but the keyring could not be asked: it may still hold the key.
    EXPECT_EQ(later.removeSync(camera), SecretStatus::Unavailable);
    EXPECT_EQ(later.readSync(camera).status, SecretStatus::Unavailable);
    EXPECT_EQ(later.readSync("never-written").status, SecretStatus::Unavailable);
    EXPECT_EQ(later.readSync("token").value, awkward);

    // Nothing but the secrets file is left in the folder (no temporary file).
    EXPECT_EQ(QDir(AppPaths::dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Pravelo.secrets"});

    const QString log = logText();
    EXPECT_EQ(log.count(kAwayWarning), awayBefore ? 0 : 1) << log.toStdString();
    for (const QString &secret : {QString("pw-a81f3c"), QString("pw-b72e4d"), QString("7Qz")})
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}

TEST_F(SecretStoreFileTest, DatabasePassphraseIsCreatedOnlyWhenAllowedAndThenStaysTheSame)
{
    SecretStore store;
    // The keyring is away and the file has none: the keyring might hold the passphrase of an
    // existing database, so nothing is created unless the caller says so.
    const PassphraseResult waiting = store.databasePassphrase();
    EXPECT_EQ(waiting.status, SecretStatus::Unavailable);
    EXPECT_TRUE(waiting.passphrase.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(store.fallbackFile()));

    const PassphraseResult created = store.databasePassphrase(WhenAway::Create);
    EXPECT_EQ(created.status, SecretStatus::Ok);
    EXPECT_TRUE(created.created);
    EXPECT_TRUE(isPassphrase(created.passphrase)) << created.passphrase.toStdString();
    EXPECT_EQ(modeOf(store.fallbackFile()), 0600u);

    for (const WhenAway whenAway : {WhenAway::Wait, WhenAway::Create}) {
        SecretStore next;
        const PassphraseResult again = next.databasePassphrase(whenAway);
        EXPECT_EQ(again.status, SecretStatus::Ok);
        EXPECT_FALSE(again.created);
        EXPECT_EQ(again.passphrase, created.passphrase);
    }
    EXPECT_FALSE(logText().contains(created.passphrase));

    // Another user folder gets its own passphrase.
    qputenv(AppPaths::kHomeEnv, QFile::encodeName(tmp_.path() + "/other"));
    const PassphraseResult other = SecretStore().databasePassphrase(WhenAway::Create);
    EXPECT_TRUE(other.created);
    EXPECT_NE(other.passphrase, created.passphrase);
}

TEST_F(SecretStoreFileTest, UnreadableFileIsNeverOverwrittenNorTakenAsEmpty)
{
    const QByteArray broken[] = {"", "not json", "[\"database_passphrase\"]", "{\"database_passphrase\": 5}",
                                 "{\"database_passphrase\": \"0123"};
    for (const QByteArray &bytes : broken) {
        SCOPED_TRACE(bytes.toStdString());
        SecretStore store;
        writeFile(store.fallbackFile(), bytes);
        EXPECT_EQ(store.writeSync("token", "pw-c93a1b"), SecretStatus::Failed);
        EXPECT_EQ(store.readSync("token").status, SecretStatus::Failed);
        EXPECT_EQ(store.removeSync("token"), SecretStatus::Failed);
        const PassphraseResult passphrase = store.databasePassphrase(WhenAway::Create);
        EXPECT_EQ(passphrase.status, SecretStatus::Failed);
        EXPECT_TRUE(passphrase.passphrase.isEmpty());
        EXPECT_EQ(readFile(store.fallbackFile()), bytes);
    }

    // A stored passphrase that is not one the store makes is refused, and not replaced either.
    SecretStore store;
    const QByteArray shortOne = "{\"database_passphrase\":\"\"}";
    writeFile(store.fallbackFile(), shortOne);
    EXPECT_EQ(store.databasePassphrase(WhenAway::Create).status, SecretStatus::Failed);
    EXPECT_EQ(readFile(store.fallbackFile()), shortOne);
}

// -------------------------------------------------------------------------------------------
// A real Secret Service (gnome-keyring), asked directly over D-Bus to check what it holds.

// The value the Secret Service holds for `key` of the studio's service, read over D-Bus without
// QtKeychain; nullopt when it holds none.
std::optional<QString> secretServiceValue(const QString &key)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = "org.freedesktop.secrets";
    const QString servicePath = "/org/freedesktop/secrets";
    const QString serviceIface = "org.freedesktop.Secret.Service";

    QDBusMessage open = QDBusMessage::createMethodCall(name, servicePath, serviceIface, "OpenSession");
    open << QString("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    if (opened.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "OpenSession: " << opened.errorMessage().toStdString();
        return std::nullopt;
    }
    const auto session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));

    QDBusMessage search = QDBusMessage::createMethodCall(name, servicePath, serviceIface, "SearchItems");
    search << QVariant::fromValue(Attributes{{"server", SecretStore::kService}, {"user", key}});
    const QDBusMessage found = bus.call(search);
    if (found.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "SearchItems: " << found.errorMessage().toStdString();
        return std::nullopt;
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0));
    EXPECT_TRUE(qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(1)).isEmpty());
    EXPECT_LE(unlocked.size(), 1);
    if (unlocked.isEmpty())
        return std::nullopt;

    QDBusMessage get =
        QDBusMessage::createMethodCall(name, unlocked.first().path(), "org.freedesktop.Secret.Item", "GetSecret");
    get << QVariant::fromValue(session);
    const QDBusMessage secret = bus.call(get);
    if (secret.type() != QDBusMessage::ReplyMessage) {
        ADD_FAILURE() << "GetSecret: " << secret.errorMessage().toStdString();
        return std::nullopt;
    }
    const auto argument = secret.arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath secretSession;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    argument.beginStructure();
    argument >> secretSession >> parameters >> value >> contentType;
    argument.endStructure();
    return QString::fromUtf8(value);
}

class SecretStoreKeyring : public SecretStoreTestBase {
protected:
    void SetUp() override
    {
        if (qgetenv(kServiceModeEnv) != "gnome-keyring")
            GTEST_SKIP() << "runs inside tests/platform/with-secret-service.sh gnome-keyring";
        SecretStoreTestBase::SetUp();
    }
};

TEST_F(SecretStoreKeyring, SecretsLiveInTheKeyringAndNotInTheFile)
{
    const QString camera = "cam-7-access_pwd";
    SecretStore store;
    EXPECT_EQ(store.writeSync(camera, "pw-d41e9a"), SecretStatus::Ok);
    EXPECT_EQ(secretServiceValue(camera), "pw-d41e9a");
    const auto replaced = await<SecretStatus>([&](auto done) { store.write(camera, "pw-e5f07b", done); });
    EXPECT_EQ(replaced, SecretStatus::Ok);
    EXPECT_EQ(secretServiceValue(camera), "pw-e5f07b");
    EXPECT_FALSE(QFileInfo::exists(store.fallbackFile()));

    SecretStore later;
    const auto read = await<SecretResult>([&](auto done) { later.read(camera, done); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, SecretStatus::Ok);
    EXPECT_EQ(read->value, "pw-e5f07b");
    EXPECT_EQ(later.readSync("never-written").status, SecretStatus::NotFound);

    EXPECT_EQ(later.removeSync(camera), SecretStatus::Ok);
    EXPECT_EQ(secretServiceValue(camera), std::nullopt);
    EXPECT_EQ(later.readSync(camera).status, SecretStatus::NotFound);
    EXPECT_EQ(later.removeSync(camera), SecretStatus::Ok); // removing what is not there is no failure

    EXPECT_FALSE(SecretStore::keyringAway());
    const QString log = logText();
    EXPECT_FALSE(log.contains(kAwayWarning));
    EXPECT_FALSE(log.contains("pw-d41e9a"));
    EXPECT_FALSE(log.contains("pw-e5f07b"));
}

TEST_F(SecretStoreKeyring, DatabasePassphraseIsCreatedInTheKeyringAndReadBack)
{
    const PassphraseResult created = SecretStore().databasePassphrase();
    EXPECT_EQ(created.status, SecretStatus::Ok);
    EXPECT_TRUE(created.created);
    EXPECT_TRUE(isPassphrase(created.passphrase));
    EXPECT_EQ(secretServiceValue(SecretStore::kDatabasePassphraseKey), created.passphrase);
    EXPECT_FALSE(QFileInfo::exists(SecretFile::defaultPath()));

    const PassphraseResult again = SecretStore().databasePassphrase();
    EXPECT_EQ(again.status, SecretStatus::Ok);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.passphrase, created.passphrase);
    EXPECT_FALSE(logText().contains(created.passphrase));

    EXPECT_EQ(SecretStore().removeSync(SecretStore::kDatabasePassphraseKey), SecretStatus::Ok);
}

TEST_F(SecretStoreKeyring, CopyWrittenWhileTheKeyringWasAwayIsReadFirstUntilReplaced)
{
    SecretStore store;
    SecretFile file(store.fallbackFile());
    ASSERT_EQ(store.writeSync("token", "tk-keyring-1"), SecretStatus::Ok);
    ASSERT_TRUE(file.put("token", "tk-file-2")); // as written during an outage after that

    EXPECT_EQ(store.readSync("token").value, "tk-file-2");
    EXPECT_EQ(store.writeSync("token", "tk-fresh-3"), SecretStatus::Ok);
    EXPECT_EQ(secretServiceValue("token"), "tk-fresh-3");
    EXPECT_FALSE(QFileInfo::exists(file.path())); // its last entry went
    EXPECT_EQ(store.readSync("token").value, "tk-fresh-3");
    EXPECT_EQ(store.removeSync("token"), SecretStatus::Ok);

    // A passphrase made in the file during an outage is used; no second one appears in the keyring.
    const QString filed = QString("0123456789abcdef").repeated(4);
    ASSERT_TRUE(file.put(SecretStore::kDatabasePassphraseKey, filed));
    const PassphraseResult passphrase = store.databasePassphrase();
    EXPECT_EQ(passphrase.status, SecretStatus::Ok);
    EXPECT_FALSE(passphrase.created);
    EXPECT_EQ(passphrase.passphrase, filed);
    EXPECT_EQ(secretServiceValue(SecretStore::kDatabasePassphraseKey), std::nullopt);
}

// -------------------------------------------------------------------------------------------
// A Secret Service that takes every call and never answers.

class SilentSecretService : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

class SecretStoreHungKeyring : public SecretStoreTestBase {
protected:
    void SetUp() override
    {
        if (qgetenv(kServiceModeEnv) != "hung")
            GTEST_SKIP() << "runs inside tests/platform/with-secret-service.sh hung";
        SecretStoreTestBase::SetUp();
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.registerVirtualObject("/", &service_, QDBusConnection::SubPath));
        ASSERT_TRUE(bus.registerService("org.freedesktop.secrets"));
    }
    void TearDown() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService("org.freedesktop.secrets");
        bus.unregisterObject("/", QDBusConnection::UnregisterTree);
        SecretStoreTestBase::TearDown();
    }

    SilentSecretService service_;
};

TEST_F(SecretStoreHungKeyring, FallsBackToTheFileInsteadOfWaitingForever)
{
    QElapsedTimer clock;
    clock.start();
    SecretStore store(std::chrono::milliseconds(300));
    EXPECT_EQ(store.writeSync("token", "tk-hung-4"), SecretStatus::Ok);
    EXPECT_TRUE(SecretStore::keyringAway());
    EXPECT_EQ(SecretFile(store.fallbackFile()).load().entries.value("token"), "tk-hung-4");
    EXPECT_EQ(store.readSync("token").value, "tk-hung-4");

    // The silent keyring may hold a passphrase: none is made unless the caller allows it.
    EXPECT_EQ(SecretStore().databasePassphrase().status, SecretStatus::Unavailable);
    const PassphraseResult created = SecretStore().databasePassphrase(WhenAway::Create);
    EXPECT_TRUE(created.created);
    EXPECT_EQ(SecretStore().databasePassphrase().passphrase, created.passphrase);

    // Only the first call waited: far below the 25 s after which D-Bus itself gives up.
    EXPECT_LT(clock.elapsed(), 15000);
    const QString log = logText();
    EXPECT_EQ(log.count(kAwayWarning), 1);
    EXPECT_TRUE(log.contains("no answer within 300 ms"));
    EXPECT_FALSE(log.contains(created.passphrase));
    EXPECT_FALSE(log.contains("tk-hung-4"));
}

} // namespace
