#include "shell/StorageSetup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>

#include "storage/MaterialDao.h"
#include "platform/SecretStore.h"

// Start-up with no keyring on this machine: the passphrase goes to the private file, the
// database is created with it, and the next start opens the same rows with the same passphrase.
TEST(StorageSetup, FirstStartCreatesTheEncryptedDatabaseAndTheNextStartReadsIt)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runHome = qgetenv("PRAVELO_HOME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("PRAVELO_HOME", home.path().toUtf8());
    const QString dataDir = home.path() + "/Data";
    QDir().mkpath(dataDir);

    {
        pravelo::SecretStore secrets(std::chrono::milliseconds(300));
        EXPECT_EQ(StorageSetup::configure(secrets, dataDir), StorageSetup::Outcome::NewPassphrase);
        MaterialDao dao;
        MaterialStorageEntity row;
        row.identifier = 7;
        row.width = 320;
        dao.insertWithEntity(row);
    }
    EXPECT_TRUE(QFileInfo::exists(dataDir + "/Pravelo.sqlite"));

    {
        pravelo::SecretStore secrets(std::chrono::milliseconds(300));
        EXPECT_EQ(StorageSetup::configure(secrets, dataDir), StorageSetup::Outcome::Ready);
        MaterialDao dao;
        const auto row = dao.queryWithIdentifier(7);
        ASSERT_TRUE(row.has_value());
        EXPECT_DOUBLE_EQ(row->width, 320);
    }

    // The passphrase file is lost while the database stays: nothing new is made for the old file.
    QFile::remove(pravelo::SecretStore(std::chrono::milliseconds(300)).fallbackFile());
    {
        pravelo::SecretStore secrets(std::chrono::milliseconds(300));
        EXPECT_EQ(StorageSetup::configure(secrets, dataDir), StorageSetup::Outcome::NoPassphrase);
        MaterialDao dao;
        EXPECT_FALSE(dao.queryWithIdentifier(7).has_value());
    }
    EXPECT_TRUE(QFileInfo::exists(dataDir + "/Pravelo.sqlite"));
    qputenv("PRAVELO_HOME", runHome);
}
