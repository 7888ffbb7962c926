// A USB camera's Wi-Fi list driven over the real road: a Tk5 camera peer (tools/camera-sim) behind
// the studio's USB device manager and discovery service, NetworkManager played by python3-dbusmock
// on a private bus, the dialogs of the interface kit. The tests read what the camera was sent (its
// 32-byte reports) and what the rows show.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TextFit.h"
#include "support/UsbCameras.h"

#include "connection/PasswordView.h"
#include "connection/WiFiCellView.h"
#include "connection/WiFiListViewController.h"
#include "devices/StudioSettings.h"
#include "platform/UserDefaults.h"
#include "support/MainWindowFixture.h"
#include "support/NetworkManagerMock.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PasswordTextField.h"
#include "uikit/PopoverView.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ToastView.h"
#include "uikit/ViewExtensions.h"

using namespace pravelo::connection;
using namespace pravelo::devices;
using namespace pravelo::uikit;
using namespace pravelo::test;
using pravelo::camsim::Tk5Network;

namespace {

// Tests find, unplug and compare cameras by these names, so two cameras plugged in one test need
// different ones.
constexpr const char *kDeskCam = "TOVAN Desk Cam";
constexpr const char *kSideCam = "TOVAN Side Cam";

// The addresses differ in the last byte alone. That byte tells the two "studio-net" entries apart
// and lets a test see which scan entry a join was aimed at.
QByteArray bssid(char last) { return QByteArray("\x10\x20\x30\x40\x50", 5) + last; }

// The camera the list tests use: on "studio-net" (the computer's network too), with a scan of a
// joined network, a remembered one, an open one, a second "studio-net", one without a name and a
// secured one it does not know.
Tk5Profile wifiCamera(const char *name = kDeskCam)
{
    Tk5Profile p;
    p.name = name;
    // Must equal the network given to the NetworkManager mock in SetUp, or no row would be marked
    // as the computer's.
    p.ssid = "studio-net";
    p.currentType = 1;
    p.currentRssi = 70;
    p.currentBand = 1;
    p.ipv4 = QByteArray("\xC0\x00\x02\x0A", 4); // 192.0.2.10
    // Tests address rows by their position here, 0 to 5, and the list puts its two hidden rows
    // after them at 6 and 7. An entry inserted in the middle shifts those numbers. The second
    // value is the type byte that a join sends back, and the fourth makes a row remembered.
    p.networks = {
        {70, 1, 1, true, bssid(1), "studio-net"}, {60, 1, 2, true, bssid(2), "home-saved"},
        {50, 0, 1, false, bssid(3), "cafe-open"}, {40, 1, 1, false, bssid(4), "studio-net"},
        {30, 1, 2, false, bssid(5), ""},          {20, 1, 1, false, bssid(6), "office"},
    };
    p.networkSpacing = std::chrono::milliseconds(2);
    // Keyed by name and password, giving the camera's result byte, where 0 means joined.
    // "hidden-cafe" is absent from the scan on purpose: it can be joined only by typing its name.
    p.joinTable = {{{"home-saved", ""}, 0}, {{"cafe-open", ""}, 0}, {{"office", "right-pass"}, 0},
                   {{"hidden-cafe", ""}, 0}};
    // The answer for a pair the table lacks, such as "office" with "wrong-pass". Being other than
    // 0, it is a refusal.
    p.joinOther = 2;
    return p;
}

// A join as the camera received it: the record put together from its reports.
struct JoinRecord {
    // No received byte can give -1, so a record that was never filled in stands out.
    int type = -1;
    QByteArray bssid;
    QByteArray ssid;
    QByteArray password;
    int reports = 0;
    int declaredTotal = 0;
};

// Rebuilds the newest join from the whole report history. A join report has 0x0B 0x06 in bytes 1
// and 2, its index in byte 3, the total length in bytes 4 and 5, the length of its piece in byte 6
// and the piece itself from byte 7. That leaves at most 25 bytes of record per report. Returns
// nothing when no join was sent or the record is shorter than its fixed part.
std::optional<JoinRecord> lastJoin(const pravelo::camsim::Tk5UsbCamera &camera)
{
    QByteArray record;
    JoinRecord join;
    for (const QByteArray &report : camera.outputReports()) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(report.size(), 32);
        if (report[1] != 0x0B || report[2] != 0x06)
            continue;
        // Index 0 starts a new record. Dropping the earlier bytes here makes the last join win
        // when a test sends several.
        if (report[3] == 0) {
            record.clear();
            join.reports = 0;
        }
        // The number of reports gathered so far is also the index the next one must carry, so a
        // lost, repeated or swapped report shows up here.
        EXPECT_EQ(static_cast<unsigned char>(report[3]), join.reports) << "indexes count up from 0";
        // High byte first: 0x00 0x68 gives 104. The casts keep bytes above 127 from turning
        // negative where char is signed. The total is only stored; tests compare it with the
        // length they expect.
        join.declaredTotal = (static_cast<unsigned char>(report[4]) << 8) | static_cast<unsigned char>(report[5]);
        record += report.mid(7, static_cast<unsigned char>(report[6]));
        ++join.reports;
    }
    // 9 is the fixed part: one type byte, six address bytes and the two length bytes.
    if (join.reports == 0 || record.size() < 9)
        return std::nullopt;
    join.type = static_cast<unsigned char>(record[0]);
    join.bssid = record.mid(1, 6);
    // The two lengths come before both texts, so the password starts where the name ends. For
    // "office" and "right-pass" the name takes bytes 9 to 14 and the password bytes 15 to 24.
    const int ssidLength = static_cast<unsigned char>(record[7]);
    const int passwordLength = static_cast<unsigned char>(record[8]);
    join.ssid = record.mid(9, ssidLength);
    join.password = record.mid(9 + ssidLength, passwordLength);
    return join;
}

// Counts reports, not joins: one long join adds several. The history keeps growing during a test,
// so callers compare with a count taken before their action.
int joinReportCount(const pravelo::camsim::Tk5UsbCamera &camera)
{
    int count = 0;
    for (const QByteArray &report : camera.outputReports())
        count += report[1] == 0x0B && report[2] == 0x06;
    return count;
}

// Whether a failure alert titled `title` is open (failures stay until read).
bool alertShown(const QString &title)
{
    // Searches all widgets, since the alert may sit inside any window. Hidden alerts don't count.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *alert = qobject_cast<AlertView *>(widget); alert && alert->isVisible() && alert->titleLabel()->text() == title)
            return true;
    return false;
}

QString buttonTitle(const WiFiCellView *row) { return row->connnectButton()->text(); }

class WiFiListTest : public pravelo::test::MainWindowFixture {
protected:
    // The base fixture comes first, and the mock is the system bus before a camera is plugged or a
    // list opened, so a lookup of the computer's network reaches the mock. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(networkManager.start());
        networkManager.addWifi(QStringLiteral("studio-net"));
        networkManager.setAsSystemBus();
        desk = usb.plug(wifiCamera());
        ASSERT_TRUE(desk);
    }

    // The pointers lead to members of the fixture, so a list made with these options must not be
    // used after the test object has gone.
    WiFiListOptions options()
    {
        WiFiListOptions o;
        o.discoverService = &usb.discover();
        o.usbManager = &usb.manager();
        o.globalManager = &global;
        // Short, so that the leaving test sees its row change soon after the request.
        o.leaveDelay = std::chrono::milliseconds(50);
        o.computerNetworkWait = std::chrono::seconds(10); // the mock may be slow on a busy machine
        return o;
    }

    // The list of `name` in its dialog, once its rows are shown.
    WiFiListViewController *openList(const char *name = kDeskCam)
    {
        auto *list = WiFiListViewController::showFor(usb.entry(QString::fromLatin1(name)), options());
        // The spy is attached after showFor returns. This works because the rows arrive later
        // through the event loop; a signal sent inside showFor would be missed and the wait would
        // run out.
        QSignalSpy shown(list, &WiFiListViewController::rowsShown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() >= 1; }, waitMs())) << "the rows never came";
        return list;
    }

    // Looks the row up anew at each click, because a search throws the old row widgets away. The
    // ASSERT leaves only this helper, not the test that called it.
    void click(WiFiListViewController *list, int row)
    {
        ASSERT_LT(row, list->rows().size());
        QTest::mouseClick(list->rows()[row]->connnectButton(), Qt::LeftButton);
    }

    // The join panel's fields filled and Join pressed.
    static void typeAndJoin(PasswordView *panel, const QString &name, const QString &password)
    {
        // An empty argument leaves its field as it was, so a second attempt on the same panel has
        // to clear the old password itself.
        ASSERT_TRUE(panel);
        if (!name.isEmpty())
            panel->accountTextField()->setText(name);
        // Key presses go through the inner line edit's own input handling, as a user's would, and
        // are added to whatever the field already holds.
        if (!password.isEmpty())
            QTest::keyClicks(panel->secureTextField()->findChild<QLineEdit *>(), password);
        QTest::mouseClick(panel->joinButton(), Qt::LeftButton);
    }

    pravelo::test::NetworkManagerMock networkManager;
    UsbCameras usb{std::chrono::milliseconds(2000)};
    // The order of these members matters: the directory must exist before the settings file is
    // named, and the settings before the object that refers to them. Destruction runs the other
    // way, so the directory goes after both.
    QTemporaryDir settingsDir;
    pravelo::platform::UserDefaults settings{settingsDir.path() + QStringLiteral("/Pravelo.ini")};
    StudioSettings global{settings, QByteArray("{}")};
    // Not owned here. The unplugging test still sends through this pointer after the camera is
    // unplugged, so the peer object has to outlive its removal.
    pravelo::camsim::Tk5UsbCamera *desk = nullptr;
};

TEST(WiFiCellViewTest, TheEntryDecidesTitleButtonTypeAndMarkers)
{
    // One row of the table is the entry given to the cell, followed by what the cell must show and
    // report for it.
    struct Case {
        unsigned connectState;
        bool recorded;
        int type;
        bool samePC;
        const LocalizedString &title;
        bool enabled;
        NetWorkConnectType reported;
        bool lock, saved, computer;
    };
    // The connect state outranks the remembered flag: the last entry is remembered yet offers
    // Disconnect. The flag only chooses between Set up and Connect while the state is 0. The lock
    // is not simply "type other than 0": type 2 has none, while 1 and 98 do.
    const Case cases[] = {
        {0, false, 0, false, L10n::connectSetupWifi, true, NetWorkConnectType::connectTypeSetUp, false, false, false},
        {0, true, 1, true, L10n::baseConnect, true, NetWorkConnectType::connectTypeConnectable, true, true, true},
        {1, false, 1, false, L10n::connectConnectingHint, false, NetWorkConnectType::connectTypeConnecting, true, false, false},
        {2, false, 2, false, L10n::baseDisconnect, true, NetWorkConnectType::connectTypeConnected, false, false, false},
        {2, true, 98, true, L10n::baseDisconnect, true, NetWorkConnectType::connectTypeConnected, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.connectState << " recorded " << c.recorded << " type " << c.type);
        WiFiCellView row;
        QSignalSpy taps(&row, &WiFiCellView::connectTap);
        QVTk5WiFiModel entry;
        entry.ssid = QStringLiteral("net");
        entry.channel = QStringLiteral("5.0GHz");
        entry.rssi = 95;
        entry.connectState = c.connectState;
        entry.recorded = c.recorded;
        entry.type = c.type;
        entry.samePCNetwork = c.samePC;
        row.configure(entry);
        EXPECT_EQ(buttonTitle(&row), c.title.text());
        EXPECT_EQ(row.connnectButton()->isEnabled(), c.enabled);
        EXPECT_EQ(row.connectType(), c.reported);
        EXPECT_EQ(row.isLocked(), c.lock);
        // A marker that doesn't apply is expected to shrink to no width, so width stands for
        // presence.
        EXPECT_EQ(row.lockIcon()->width() > 0, c.lock);
        EXPECT_EQ(row.savedLabel()->width() > 0, c.saved);
        EXPECT_EQ(row.computerIcon()->width() > 0, c.computer);
        // The same image is expected in all five cases, the joined ones included, since they share
        // one signal value.
        EXPECT_EQ(row.wifiIcon()->imageName(), "net_not_connected");
        EXPECT_EQ(row.ssidLabel()->text(), "net");
        EXPECT_EQ(row.channelLabel()->text(), "5.0GHz");
        QTest::mouseClick(row.connnectButton(), Qt::LeftButton);
        // Fatal, so that first() below is not called on an empty spy. The disabled button of the
        // joining state must swallow the click.
        ASSERT_EQ(taps.count(), c.enabled ? 1 : 0);
        if (c.enabled) {
            EXPECT_EQ(taps.first().at(1).value<NetWorkConnectType>(), c.reported);
        }
    }
}

TEST_F(WiFiListTest, RowsFollowTheCameraWithTheComputersNetworkMarkedAndTheHiddenRowsLast)
{
    WiFiListViewController *list = openList();
    const QList<QByteArray> &sent = desk->outputReports();
    ASSERT_GE(sent.size(), 3); // info (discovery), network state, scan
    // Requests are padded with zeros to 32 bytes. Replacing three bytes by three keeps that
    // length, so whole reports can be compared.
    QByteArray network(32, '\0'), scan(32, '\0');
    network.replace(0, 3, QByteArray("\x07\x0B\x08", 3));
    scan.replace(0, 3, QByteArray("\x07\x0B\x07", 3));
    EXPECT_TRUE(sent.contains(network));
    EXPECT_TRUE(sent.contains(scan));
    // indexOf gives -1 for a missing report, which would pass this check for the first request.
    // The two contains checks above rule that out.
    EXPECT_LT(sent.indexOf(network), sent.indexOf(scan)) << "the network first, then the scan";

    const QList<QVTk5WiFiModel> &rows = list->wifiArray();
    // Six scanned networks and the two hidden rows.
    ASSERT_EQ(rows.size(), 8);
    const QStringList names{"studio-net", "home-saved", "cafe-open", "studio-net", "", "office"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(rows[i].ssid, names[i]) << i;
    EXPECT_EQ(rows[0].connectState, 2u) << "the first entry with the camera's network is joined";
    EXPECT_EQ(rows[3].connectState, 0u) << "a second entry of that name is not";
    // The computer's mark goes by name alone, so both "studio-net" entries get it, though only the
    // first counts as joined.
    EXPECT_TRUE(rows[0].samePCNetwork);
    EXPECT_TRUE(rows[3].samePCNetwork);
    EXPECT_FALSE(rows[1].samePCNetwork);
    for (int i : {6, 7}) {
        EXPECT_TRUE(rows[i].isHideNetwork);
        EXPECT_EQ(rows[i].ssid, L10n::hiddenNetwork.text());
        EXPECT_TRUE(rows[i].bssid.isEmpty());
    }
    EXPECT_EQ(rows[6].type, 1) << "the secured hidden row comes first";
    EXPECT_EQ(rows[7].type, 0);

    const QList<WiFiCellView *> cells = list->rows();
    ASSERT_EQ(cells.size(), 8);
    EXPECT_EQ(buttonTitle(cells[0]), L10n::baseDisconnect.text());
    EXPECT_EQ(buttonTitle(cells[1]), L10n::baseConnect.text());
    EXPECT_EQ(buttonTitle(cells[2]), L10n::connectSetupWifi.text());
    EXPECT_GT(cells[3]->computerIcon()->width(), 0);
    EXPECT_FALSE(list->refreshImageView()->isAnimating());
}

TEST_F(WiFiListTest, WithoutNetworkManagerNoRowIsMarkedAndAnEmptyCurrentNameJoinsTheNamelessEntry)
{
    pravelo::test::NetworkManagerMock emptyBus; // no NetworkManager on it
    // Takes the place of the bus set in SetUp, and has to do so before the list opens and looks up
    // the computer's network.
    emptyBus.setAsSystemBus();
    // With no current name, the camera's network matches the nameless entry, row 4. That same
    // entry must still not be marked as the computer's, although no computer network is known
    // either.
    desk->profile().ssid.clear();
    WiFiListViewController *list = openList();
    const QList<QVTk5WiFiModel> &rows = list->wifiArray();
    ASSERT_EQ(rows.size(), 8);
    for (const QVTk5WiFiModel &row : rows)
        EXPECT_FALSE(row.samePCNetwork) << row.ssid.toStdString();
    EXPECT_EQ(rows[4].connectState, 2u);
    EXPECT_EQ(rows[0].connectState, 0u);
}

TEST_F(WiFiListTest, SearchingAgainTwiceEmptiesTheRowsAtOnceAndFillsThemOnce)
{
    WiFiListViewController *list = openList();
    // Made after the first filling, so it counts only what the new searches bring.
    QSignalSpy shown(list, &WiFiListViewController::rowsShown);
    QTest::mouseClick(list->refreshButton(), Qt::LeftButton);
    // No events are processed between the click and these checks, so the rows must be emptied by
    // the click itself and not by the camera's reply.
    EXPECT_TRUE(list->wifiArray().isEmpty());
    EXPECT_TRUE(list->rows().isEmpty());
    EXPECT_TRUE(list->refreshImageView()->isAnimating());
    // Pressed while the first search is still running. The two searches together may fill the rows
    // only once.
    QTest::mouseClick(list->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(list->wifiArray().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() >= 1; }, waitMs()));
    EXPECT_EQ(list->wifiArray().size(), 8);
    // Another window's worth: no second filling.
    QTest::qWait(2500);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(WiFiListTest, JoiningWithoutAskingMarksTheRowJoinedOnlyWhenTheCameraSaysSo)
{
    struct Case {
        const char *what;
        int row;
        int outcome; // the camera's result byte, or kJoinSilent
        unsigned joinedAfter; // connectState of the row afterwards
        // What is expected is an open failure alert, looked up by its title.
        bool toast;
    };
    // A refusal puts the row back to 0, and silence leaves it at 1, still joining. Only result 0
    // makes it 2.
    const Case cases[] = {
        {"remembered, joined", 1, 0, 2, false},
        {"remembered, refused", 1, 3, 0, true},
        {"remembered, no answer", 1, pravelo::camsim::Tk5Profile::kJoinSilent, 1, false},
        {"open, joined", 2, 0, 2, false},
        {"open, refused", 2, 1, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        desk->profile().ssid = "studio-net"; // a join that succeeded moved the camera
        WiFiListViewController *list = openList();
        // A copy, because the row in the list changes its state while the join runs and the checks
        // below need the values from before.
        const QVTk5WiFiModel entry = list->wifiArray()[c.row];
        // Set before the click, so the camera already knows its answer when the join arrives. The
        // empty password matches a join sent without asking.
        desk->profile().joinTable[{entry.ssid.toUtf8(), QByteArray()}] = c.outcome;
        const int before = joinReportCount(*desk);
        click(list, c.row);
        // Only for remembered rows does the test require the joining state directly after the
        // click.
        if (entry.recorded) {
            EXPECT_EQ(list->wifiArray()[c.row].connectState, 1u) << "joining while the camera decides";
            EXPECT_FALSE(list->rows()[c.row]->connnectButton()->isEnabled());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return joinReportCount(*desk) > before; }, waitMs()));
        const auto join = lastJoin(*desk);
        ASSERT_TRUE(join);
        EXPECT_EQ(join->type, entry.type);
        EXPECT_EQ(join->bssid, entry.bssid);
        EXPECT_EQ(join->ssid, entry.ssid.toUtf8());
        EXPECT_TRUE(join->password.isEmpty());
        // The row is already at the expected 1, so waiting for that state would end at once. A
        // fixed wait gives a wrong change time to appear.
        if (c.outcome == pravelo::camsim::Tk5Profile::kJoinSilent) {
            QTest::qWait(300);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->wifiArray()[c.row].connectState == c.joinedAfter; }, waitMs()));
        }
        EXPECT_EQ(list->wifiArray()[c.row].connectState, c.joinedAfter);
        // The joined network before: remembered and not joined after a success, untouched otherwise.
        EXPECT_EQ(list->wifiArray()[0].connectState, c.joinedAfter == 2 ? 0u : 2u);
        EXPECT_TRUE(list->wifiArray()[0].recorded);
        if (c.toast) {
            EXPECT_TRUE(QTest::qWaitFor([] { return alertShown(L10n::failedToConnectToThisNetwork.text()); }, waitMs()));
        }
        EXPECT_FALSE(global.netConfig()) << "only a join through the panel is remembered";
        // Closing the dialog and letting its events run keeps this list from reacting to the next
        // case's join.
        list->superView->dismiss();
        pravelo::test::settleEvents();
    }
}

TEST_F(WiFiListTest, TheJoinPanelSendsWhatWasTypedAndRemembersTheNetworkThatJoined)
{
    WiFiListViewController *list = openList();
    click(list, 5); // "office": secured, not remembered
    PasswordView *panel = list->passwordPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->inputStyle(), PasswordInputStyle::password);
    EXPECT_EQ(panel->secureTextField()->maxLength, PasswordView::kWiFiPasswordMaxLength);

    typeAndJoin(panel, {}, QStringLiteral("wrong-pass"));
    // Waits for both signs, as the error alone could be seen before the panel is ready for another
    // try. isVisibleTo asks about the label within the panel, whatever the state of the windows
    // around it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->errorLabel()->isVisibleTo(panel) && !panel->isBusy(); }, waitMs()));
    EXPECT_EQ(panel->errorLabel()->text(), L10n::basePswError.text());
    EXPECT_TRUE(list->psAlertView()) << "the sheet stays open after a refusal";
    EXPECT_EQ(lastJoin(*desk)->password, "wrong-pass");

    // Without this the keys would be added to the old text and "wrong-passright-pass" would be
    // sent.
    panel->secureTextField()->findChild<QLineEdit *>()->clear();
    typeAndJoin(panel, {}, QStringLiteral("right-pass"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->wifiArray()[5].connectState == 2; }, waitMs()));
    pravelo::test::settleEvents();
    EXPECT_FALSE(list->psAlertView()) << "the sheet closes on success";
    const auto join = lastJoin(*desk);
    EXPECT_EQ(join->type, 1);
    EXPECT_EQ(join->bssid, bssid(6));
    EXPECT_EQ(join->ssid, "office");
    EXPECT_EQ(join->password, "right-pass");
    // The fixed part, the name and the password make 25 bytes, which just fills one report.
    EXPECT_EQ(join->declaredTotal, 9 + 6 + 10);
    const auto remembered = global.netConfig();
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->ssid, "office");
    EXPECT_EQ(remembered->password, "right-pass");
    EXPECT_EQ(remembered->bssid, bssid(6));
    EXPECT_EQ(remembered->type, 1);
    // The network joined before loses its state but stays remembered, so its button offers Connect
    // and not Set up.
    EXPECT_EQ(list->wifiArray()[0].connectState, 0u);
    EXPECT_TRUE(list->wifiArray()[0].recorded);
    EXPECT_EQ(buttonTitle(list->rows()[0]), L10n::baseConnect.text());
}

TEST_F(WiFiListTest, HiddenNetworksAskForTheirNameAndLongValuesAreRefusedBeforeSending)
{
    {
        SCOPED_TRACE("a hidden open network");
        WiFiListViewController *list = openList();
        click(list, 7);
        PasswordView *panel = list->passwordPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->inputStyle(), PasswordInputStyle::account);
        typeAndJoin(panel, QStringLiteral("hidden-cafe"), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->wifiArray()[7].connectState == 2; }, waitMs()));
        const auto join = lastJoin(*desk);
        EXPECT_EQ(join->type, 0);
        // A hidden row has no address. The join carries six zero bytes in its place, while the
        // remembered network keeps an empty one, as checked below.
        EXPECT_EQ(join->bssid, QByteArray(6, '\0'));
        EXPECT_EQ(join->ssid, "hidden-cafe");
        EXPECT_TRUE(join->password.isEmpty());
        const auto remembered = global.netConfig();
        ASSERT_TRUE(remembered);
        EXPECT_EQ(remembered->ssid, "hidden-cafe");
        EXPECT_TRUE(remembered->password.isEmpty());
        EXPECT_TRUE(remembered->bssid.isEmpty());
        EXPECT_EQ(remembered->type, 0);
        list->superView->dismiss();
        pravelo::test::settleEvents();
    }
    {
        SCOPED_TRACE("a hidden secured network with a 32-byte name and a 63-byte password");
        WiFiListViewController *list = openList();
        click(list, 6);
        PasswordView *panel = list->passwordPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->inputStyle(), PasswordInputStyle::accountPassword);
        // 32 bytes is the longest name Wi-Fi allows and must pass; the next block tries 33.
        const QString name(32, QLatin1Char('n'));
        const QString password(63, QLatin1Char('p'));
        const int before = desk->outputReports().size();
        typeAndJoin(panel, name, password);
        // The first block already sent one join report, so five in all would be reached after only
        // four of this join. The second condition waits for the fifth.
        ASSERT_TRUE(QTest::qWaitFor([&] { return joinReportCount(*desk) >= 5 && desk->outputReports().size() >= before + 5; },
                                    waitMs()));
        const auto join = lastJoin(*desk);
        EXPECT_EQ(join->reports, 5);
        // 104 bytes at 25 per report: four full reports and a fifth with the last 4 bytes.
        EXPECT_EQ(join->declaredTotal, 9 + 32 + 63);
        EXPECT_EQ(join->ssid, name.toUtf8());
        EXPECT_EQ(join->password, password.toUtf8());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isBusy(); }, waitMs()));
        EXPECT_EQ(panel->errorLabel()->text(), L10n::basePswError.text()) << "the camera refused it";
        list->superView->dismiss();
        pravelo::test::settleEvents();
    }
    {
        SCOPED_TRACE("a listed network whose name is over 32 bytes");
        // Appended after the six others, so it becomes row 6 and pushes the hidden rows to 7 and
        // 8.
        desk->profile().networks.append({10, 1, 1, false, bssid(7), QByteArray(33, 'x')});
        WiFiListViewController *list = openList();
        ASSERT_EQ(list->wifiArray()[6].ssid.size(), 33);
        click(list, 6);
        PasswordView *panel = list->passwordPanel();
        ASSERT_TRUE(panel);
        const int before = joinReportCount(*desk);
        typeAndJoin(panel, {}, QStringLiteral("whatever"));
        // Checked straight after the click, without a wait: the refusal comes from the studio and
        // not from the camera.
        EXPECT_EQ(panel->errorLabel()->text(), L10n::basePswError.text());
        EXPECT_FALSE(panel->isBusy());
        // Lets queued work run first, so a join that was merely delayed would still be counted.
        pravelo::test::settleEvents();
        EXPECT_EQ(joinReportCount(*desk), before) << "nothing is sent";
    }
}

TEST_F(WiFiListTest, LeavingSendsTheRequestAndShowsTheNetworkLeftAfterTheDelay)
{
    WiFiListViewController *list = openList();
    click(list, 0);
    QByteArray leave(32, '\0');
    leave.replace(0, 3, QByteArray("\x07\x0B\x11", 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk->outputReports().contains(leave); }, waitMs()));
    EXPECT_EQ(list->currentModel()->discoverState, 0u);
    // The row changes only after the leave delay, so it is waited for separately from the request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->wifiArray()[0].connectState == 0; }, waitMs()));
    EXPECT_TRUE(list->wifiArray()[0].recorded);
    EXPECT_EQ(buttonTitle(list->rows()[0]), L10n::baseConnect.text());
}

TEST_F(WiFiListTest, UnpluggingTheCameraClosesTheListAndItsSheetButAnotherCameraDoesNot)
{
    usb.plug(wifiCamera(kSideCam));
    // QPointer turns null when its object is destroyed, which is how the test sees that the list,
    // sheet and dialog are really gone and not just hidden.
    QPointer<WiFiListViewController> list = openList();
    click(list, 5);
    QPointer<AlertView> sheet = list->psAlertView();
    QPointer<AlertView> dialog = list->superView;
    ASSERT_TRUE(sheet && dialog);
    // Silence keeps the join pending, so both cameras are unplugged while the panel still waits
    // for an answer.
    desk->profile().joinTable[{"office", "late"}] = pravelo::camsim::Tk5Profile::kJoinSilent;
    typeAndJoin(list->passwordPanel(), {}, QStringLiteral("late"));

    usb.unplug(QString::fromLatin1(kSideCam));
    pravelo::test::settleEvents();
    EXPECT_TRUE(list && sheet && dialog) << "another camera's removal changes nothing";

    usb.unplug(QString::fromLatin1(kDeskCam));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list && !sheet && !dialog; }, waitMs()));
    // A reply that comes after the list has gone finds nothing to change.
    desk->sendMessage(0x0B, 0x06, QByteArray(4, '\0'));
    pravelo::test::settleEvents();
}

TEST_F(WiFiListTest, TheCameraMenuOffersUsbCamerasAndSendsLaterActionsToTheChosenOne)
{
    pravelo::camsim::Tk5UsbCamera *side = usb.plug(wifiCamera(kSideCam));
    WiFiListViewController *list = openList();
    QTest::mouseClick(list->devicesButton(), Qt::LeftButton);
    PopoverView *menu = nullptr;
    // The menu may belong to any top-level window and may fill late, so the search is repeated
    // until it holds both cameras.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = window->findChild<PopoverView *>())
                menu = found;
        return menu && menu->items().size() == 2;
    }, waitMs()));
    EXPECT_EQ(menu->items()[1]->titleLabel()->text(), kSideCam);
    menu->chooseItem(1);
    EXPECT_EQ(list->currentModel()->deviceName(), kSideCam);
    // Choosing a camera reads nothing by itself; the rows shown are still those of the first one.
    EXPECT_EQ(list->wifiArray().size(), 8) << "the rows stay until read again";
    const int sideBefore = joinReportCount(*side);
    const int deskBefore = joinReportCount(*desk);
    // Row 1 is remembered, so the click sends a join without a panel and shows at once which
    // camera gets it.
    click(list, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joinReportCount(*side) > sideBefore; }, waitMs()));
    EXPECT_EQ(joinReportCount(*desk), deskBefore);
}

// The list, a secured network's join panel and a hidden network's, in each language: every text
// shows whole.
TEST_F(WiFiListTest, EveryTextFitsInEachLanguage)
{
    QStringList cut;
    for (const char *language : {"en", "ja", "zh-Hans"}) {
        // Set before the list is built, so its texts are made in this language.
        ASSERT_TRUE(Localization::shared().setCurrentLanguage(QString::fromLatin1(language)));
        WiFiListViewController *list = openList();
        ASSERT_GE(list->rows().size(), 7);
        // -1 is the list alone and 5 a panel asking for a password. The last but one is the
        // secured hidden row, whose panel asks for a name too: 8 - 2 = 6.
        for (const int row : {-1, 5, int(list->rows().size()) - 2}) {
            if (row >= 0) {
                click(list, row);
                ASSERT_TRUE(list->psAlertView()) << row;
            }
            pravelo::test::settleEvents();
            // Goes through all visible windows, so the sheet is measured along with the list.
            // Findings are gathered and reported together at the end instead of stopping at the
            // first.
            for (QWidget *window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    for (const pravelo::test::CutText &c : pravelo::test::cutTexts(window))
                        cut << QStringLiteral("%1 row %2: %3 \"%4\" (%5)").arg(QString::fromLatin1(language)).arg(row).arg(c.widget, c.text, c.why);
            if (const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR"); !dir.isEmpty() && QDir().mkpath(dir))
                list->window()->grab().save(QDir(dir).filePath(QStringLiteral("wifi-list-%1-%2.png").arg(QString::fromLatin1(language)).arg(row)));
            if (row >= 0)
                list->psAlertView()->dismiss();
            pravelo::test::settleEvents();
        }
        list->superView->dismiss();
        pravelo::test::settleEvents();
    }
    // The language is shared by the whole process, so it is put back for the tests that follow.
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " cut texts:\n" << cut.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WiFiListTest, ScreenshotOfEveryRowKindAndTheJoinPanel)
{
    Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    WiFiListViewController *list = openList();
    click(list, 5);
    ASSERT_TRUE(list->psAlertView());
    pravelo::test::settleEvents();
    const QString dir = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    // The steps above run either way; only saving the pictures depends on the variable.
    if (dir.isEmpty())
        GTEST_SKIP() << "PRAVELO_SCREENSHOT_DIR is not set";
    QDir().mkpath(dir);
    EXPECT_TRUE(list->grab().save(QDir(dir).filePath(QStringLiteral("wifi-list.png"))));
    // Grabs the table's inner widget, which also holds the rows scrolled out of view.
    EXPECT_TRUE(list->tableView()->widget()->grab().save(QDir(dir).filePath(QStringLiteral("wifi-list-all-rows.png"))));
    // The sheet is grabbed apart from the list, so the picture is put together by hand: the list,
    // a half-clear black layer over it, then the sheet in the middle.
    QImage withPanel = list->grab().toImage();
    const QPixmap sheet = list->psAlertView()->grab();
    QPainter painter(&withPanel);
    painter.fillRect(withPanel.rect(), QColor(0, 0, 0, 120));
    painter.drawPixmap((withPanel.width() - sheet.width()) / 2, (withPanel.height() - sheet.height()) / 2, sheet);
    // Painting has to be finished before the image is saved.
    painter.end();
    EXPECT_TRUE(withPanel.save(QDir(dir).filePath(QStringLiteral("wifi-list-join-panel.png"))));
}

} // namespace
