/*
 * Runs StorageSetup::configure several times on the same data folder, with new secret store and
 * database objects each time, so that each run stands for another start of the program. One test
 * follows the passphrase from its creation through reuse to its loss; the other damages the
 * database file between two starts and counts the toasts that report it. PRAVELO_HOME is pointed
 * at a temporary home before any of these objects is made, and its former value is put back at the
 * end. The inner blocks matter: they destroy the objects of one start before the file is touched
 * or opened again.
 */
#include "shell/StorageSetup.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fstream>

#include "platform/SecretStore.h"
#include "storage/DatabaseManager.h"
#include "storage/DeviceDao.h"
#include "storage/MaterialDao.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/ToastView.h"
#include "uikit/ViewUtility.h"

using namespace pravelo::shell;
using namespace pravelo::platform;
using namespace pravelo::storage;
using namespace pravelo::uikit;

// Start-up with no keyring on this machine: the passphrase goes to the private file, the
// database is created with it, and the next start opens the same rows with the same passphrase.
TEST(StorageSetup, FirstStartCreatesTheEncryptedDatabaseAndTheNextStartReadsIt)
{
    // Without a session bus address a keyring service on the developer's desktop is not found, so
    // the result does not depend on the machine.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runHome = qgetenv("PRAVELO_HOME");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("PRAVELO_HOME", home.path().toUtf8());
    const QString dataDir = home.path() + "/Data";
    QDir().mkpath(dataDir);

    {
        pravelo::platform::SecretStore secrets(std::chrono::milliseconds(300));
        DatabaseManager database;
        EXPECT_EQ(StorageSetup::configure(database, secrets, dataDir), StorageSetup::Outcome::NewPassphrase);
        MaterialDao dao(database);
        MaterialStorageEntity row;
        // This identifier and the width are looked for on the next start, as proof that the same
        // rows were opened.
        row.identifier = 7;
        row.width = 320;
        dao.insertWithEntity(row);
    }
    EXPECT_TRUE(QFileInfo::exists(dataDir + "/Pravelo.sqlite"));

    {
        pravelo::platform::SecretStore secrets(std::chrono::milliseconds(300));
        DatabaseManager database;
        // Ready, not NewPassphrase: the passphrase of the first start was found again.
        EXPECT_EQ(StorageSetup::configure(database, secrets, dataDir), StorageSetup::Outcome::Ready);
        MaterialDao dao(database);
        const auto row = dao.queryWithIdentifier(7);
        ASSERT_TRUE(row.has_value());
        EXPECT_DOUBLE_EQ(row->width, 320);
    }

    // The passphrase file is lost while the database stays: nothing new is made for the old file.
    QFile::remove(pravelo::platform::SecretStore(std::chrono::milliseconds(300)).fallbackFile());
    {
        pravelo::platform::SecretStore secrets(std::chrono::milliseconds(300));
        DatabaseManager database;
        EXPECT_EQ(StorageSetup::configure(database, secrets, dataDir), StorageSetup::Outcome::NoPassphrase);
        MaterialDao dao(database);
        // Without a passphrase the query gives an empty result, and the check after the block
        // shows that the database file was left in place.
        EXPECT_FALSE(dao.queryWithIdentifier(7).has_value());
    }
    EXPECT_TRUE(QFileInfo::exists(dataDir + "/Pravelo.sqlite"));
    qputenv("PRAVELO_HOME", runHome);
}

// A damaged database found at start-up is told once, in the failure toast over the main
// window, with where the file is; the calls that fail afterwards add no other toast.
TEST(StorageSetup, ADamagedOrSetAsideDatabaseIsToldOnceInTheFailureToast)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runHome = qgetenv("PRAVELO_HOME");
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    QMainWindow main;
    main.setCentralWidget(new QWidget());
    main.resize(640, 400);
    // Registered before the view is asked for, because lastWindowLastView() has to lead to this
    // window, where the toasts are then counted.
    ViewUtility::registerApplicationWindow(&main);
    main.show();
    QWidget *view = ViewUtility::lastWindowLastView();
    ASSERT_NE(view, nullptr);

    struct Case {
        const char *name;
        std::streamoff damageAt; // bytes from the end that are overwritten; 0 empties the file
        StorageSetup::Outcome outcome;
        const char *noticeKey;
    };
    // With 4096-byte pages, 3000 bytes before the end is byte 1096 of the last page, so the start
    // of the file stays intact. The two cases expect different outcomes: damage inside the file is
    // reported, while an emptied file is also moved aside.
    for (const Case &c : {Case{"last page", 3000, StorageSetup::Outcome::Damaged, "storageDatabaseDamaged"},
                          Case{"empty file", 0, StorageSetup::Outcome::SetAside, "storageDatabaseSetAside"}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        qputenv("PRAVELO_HOME", home.path().toUtf8());
        const QString dataDir = home.path() + "/Data";
        const QString file = dataDir + "/Pravelo.sqlite";
        QDir().mkpath(dataDir);
        {
            pravelo::platform::SecretStore secrets(std::chrono::milliseconds(300));
            DatabaseManager database;
            ASSERT_EQ(StorageSetup::configure(database, secrets, dataDir), StorageSetup::Outcome::NewPassphrase);
            DeviceDao devices(database);
            DeviceStorageEntity device;
            device.deviceName = "Cam A";
            devices.insertWithDevice(device);
        }
        // Emptying keeps the file in place with length 0, which is a different case from a missing
        // file.
        if (c.damageAt == 0) {
            QFile(file).resize(0);
        } else {
            // Opened for reading and writing together, because a stream opened for output alone
            // would cut the file to nothing. The four bytes replace old ones, so the length does
            // not change.
            std::fstream bytes(file.toStdString(), std::ios::binary | std::ios::in | std::ios::out);
            bytes.seekp(-c.damageAt, std::ios::end);
            bytes.write("\xde\xad\xbe\xef", 4);
        }

        pravelo::platform::SecretStore secrets(std::chrono::milliseconds(300));
        DatabaseManager database;
        EXPECT_EQ(StorageSetup::configure(database, secrets, dataDir), c.outcome);
        DeviceDao devices(database);
        DeviceStorageEntity device;
        device.deviceName = "Cam B";
        // An insert, a query and a lookup of the highest id follow the failed start, to give each
        // of them the chance to raise a toast of its own.
        devices.insertWithDevice(device);
        devices.queryAll();
        MaterialDao(database).getMaxId();

        QString shownPath = file;
        // A file set aside gets a new name with a varying ending, so it is searched for by
        // pattern. Exactly one must exist, and the notice has to name that path instead of the
        // original one.
        if (c.outcome == StorageSetup::Outcome::SetAside) {
            const QStringList aside = QDir(dataDir).entryList({"Pravelo.sqlite.damaged-*"}, QDir::Files);
            ASSERT_EQ(aside.size(), 1) << aside.join(", ").toStdString();
            shownPath = dataDir + "/" + aside.first();
        }
        const QString notice = localized(c.noticeKey).arg(shownPath);
        // Counts toasts whose whole message matches, path included. A toast left from the first
        // case names another temporary folder and so is not counted in the second.
        auto shown = [&] {
            int count = 0;
            for (ToastView *toast : view->findChildren<ToastView *>(QString(), Qt::FindDirectChildrenOnly))
                count += toast->message() == notice ? 1 : 0;
            return count;
        };
        // Waits for at least one toast, not exactly one, so that a duplicate is reported by the
        // count below and not as a timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() > 0; }, pravelo::test::kWaitLimitMs)) << notice.toStdString();
        QTest::qWait(100); // anything else posted would be shown by now; a toast stays two seconds
        EXPECT_EQ(shown(), 1) << notice.toStdString();
    }
    qputenv("PRAVELO_HOME", runHome);
}
