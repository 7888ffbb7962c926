// The studio as a user gets it: this build installed into a temporary folder (DESTDIR, prefix
// /usr), every file where the package has it and none naming the build folder; then the installed
// program run on a private Xvfb in a fresh home, as an ordinary user (when the suite runs as root,
// as in CI, the unprivileged account "nobody"; else the suite's own user), with a network camera
// (tools/camera-sim) the database remembers. The studio finds its camera client identity beside itself (no environment
// variable names it), so the camera accepts it, streams, and its picture (ffmpeg's testsrc2: its
// yellow and green bars) appears in the window.

#include "support/BenchApplication.h"
#include "support/BenchDisplay.h"
#include "shell/MainWindowController.h"
#include "support/PeerProcess.h"
#include "support/PrivateTestHome.h"
#include "support/TestPaths.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace pravelo;

namespace {

const char *const kCameraName = "Install Cam";
const char *const kCameraId = "Install Cam-ID";

// The account the installed studio runs as. A desktop user is never root, and root would hide what
// only the builder may read: when the suite runs as root, the studio runs as "nobody" (group
// "nogroup") in a home that account owns, with nothing but its own rights (setpriv); otherwise as
// the suite's user, who is ordinary already.
class StudioAccount {
public:
    StudioAccount()
    {
        if (::geteuid() != 0)
            return;
        const passwd *user = ::getpwnam("nobody");
        const group *team = ::getgrnam("nogroup");
        if (!user)
            return;
        uid_ = user->pw_uid;
        gid_ = team ? team->gr_gid : user->pw_gid;
        dropsRoot_ = true;
    }

    // The user id the studio runs with.
    uid_t uid() const { return uid_; }

    // False when the suite runs as root and has no unprivileged account to hand the studio to.
    bool usable() const { return ::geteuid() != 0 || dropsRoot_; }

    // The command that runs `program` as this account; it stays the caller's child (setpriv
    // replaces itself with the program), dies with the caller, and keeps the environment.
    std::vector<std::string> command(const std::string &program) const
    {
        if (!dropsRoot_)
            return {program};
        return {"setpriv",
                "--reuid=" + std::to_string(uid_),
                "--regid=" + std::to_string(gid_),
                "--clear-groups",
                "--pdeathsig=KILL", // a change of user clears the one the launcher set
                "--",
                program};
    }

    // Makes `folder` and everything in it the account's own (the suite, as root, writes into the
    // studio's home between runs).
    bool own(const QString &folder) const
    {
        if (!dropsRoot_)
            return true;
        bool all = ::lchown(QFile::encodeName(folder).constData(), uid_, gid_) == 0;
        for (QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            all = ::lchown(QFile::encodeName(it.next()).constData(), uid_, gid_) == 0 && all;
        return all;
    }

private:
    bool dropsRoot_ = false;
    uid_t uid_ = ::geteuid();
    gid_t gid_ = ::getegid();
};

// The window's picture as the X server holds it; null when it cannot be read.
QImage windowPicture(const std::string &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return {};
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!geometry)
        return {};
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                          geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image || image->depth != 24)
        return {};
    const QImage view(xcb_get_image_data(image.get()), geometry->width, geometry->height,
                      xcb_get_image_data_length(image.get()) / geometry->height, QImage::Format_RGB32);
    return view.copy();
}

// A plain window over the top-left of the screen, mapped above everything there; it lives as long
// as the X server.
xcb_window_t coverWith(const std::string &display)
{
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 800, 600, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(connection, window);
    // The window stays when this connection closes.
    xcb_set_close_down_mode(connection, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // a round trip
    xcb_disconnect(connection);
    return window;
}

// Where a top-level window is in the stacking order (higher is nearer the viewer); -1 when absent.
int stackingIndex(const std::string &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(connection, &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree)
        return -1;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (children[i] == window)
            return i;
    return -1;
}

// The window's class, the second string of its WM_CLASS, by which a desktop's dock or task bar
// finds the window's desktop entry (its StartupWMClass); empty when it cannot be read.
std::string windowClass(const std::string &display, xcb_window_t window)
{
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owned(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection))
        return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                               nullptr),
        &std::free);
    if (!reply)
        return {};
    // "instance\0class\0"
    const std::string both(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    const std::size_t split = both.find('\0');
    return split == std::string::npos ? std::string() : std::string(both.c_str() + split + 1);
}

// The value of `key` in a desktop entry file; empty when absent.
std::string desktopEntryValue(const QString &path, const QByteArray &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1).toStdString();
    }
    return {};
}

// The last lines of a file, for a failure's message.
std::string tailOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(no " + path.toStdString() + ")";
    const QByteArray text = file.readAll();
    return text.right(3000).toStdString();
}

// Whether the picture shows testsrc2's bars: enough clearly yellow and clearly green pixels, which
// the studio's own dark interface never draws.
bool showsTestPicture(const QImage &picture)
{
    int yellow = 0;
    int green = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb pixel = picture.pixel(x, y);
            const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
            yellow += r > 170 && g > 170 && b < 90;
            green += g > 170 && r < 90 && b < 90;
        }
    return yellow > 100 && green > 100;
}

class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root_ = new QTemporaryDir();
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DESTDIR"), root_->path());
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QString::fromStdString(test::cmakeProgram()),
                      {QStringLiteral("--install"), QString::fromStdString(test::buildDir()), QStringLiteral("--prefix"),
                       QStringLiteral("/usr"), QStringLiteral("--strip")});
        installed_ = install.waitForFinished(test::kWaitLimitMs) && install.exitStatus() == QProcess::NormalExit &&
                     install.exitCode() == 0;
        installLog_ = QString::fromLocal8Bit(install.readAll());
    }
    static void TearDownTestSuite()
    {
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << installLog_.toStdString(); }

    static QString installed(const char *path) { return root_->path() + QStringLiteral("/usr/") + QLatin1String(path); }

    static inline QTemporaryDir *root_ = nullptr;
    static inline bool installed_ = false;
    static inline QString installLog_;
};

TEST_F(InstallTest, PutsEveryFileUnderThePrefixAndNoneNamesTheBuildFolder)
{
    const struct {
        const char *path;
        QFile::Permission mode;
    } files[] = {
        {"bin/pravelo", QFile::ExeOther},
        {"libexec/pravelo/pravelo-virtual-camera-helper", QFile::ExeOther},
        {"lib/pravelo/modules/pravelo-sign-in-browser.so", QFile::ReadOther},
        {"share/man/man1/pravelo.1.gz", QFile::ReadOther},
        {"share/pravelo/clientkey.p12", QFile::ReadOther},
        {"share/pravelo/face_detection_front_128x128_barracuda.onnx", QFile::ReadOther},
        {"share/applications/com.tovan.pravelo.desktop", QFile::ReadOther},
        {"share/icons/hicolor/scalable/apps/com.tovan.pravelo.svg", QFile::ReadOther},
        {"share/icons/hicolor/48x48/apps/com.tovan.pravelo.png", QFile::ReadOther},
        {"share/icons/hicolor/256x256/apps/com.tovan.pravelo.png", QFile::ReadOther},
        {"lib/udev/rules.d/70-pravelo-tk5.rules", QFile::ReadOther},
        {"share/doc/pravelo/copyright", QFile::ReadOther},
    };
    for (const auto &file : files) {
        const QFileInfo info(installed(file.path));
        EXPECT_TRUE(info.isFile()) << file.path;
        EXPECT_TRUE(info.permissions().testFlag(file.mode)) << file.path;
    }
    // The helper runs as root: only its owner may change it.
    const QFileInfo helper(installed("libexec/pravelo/pravelo-virtual-camera-helper"));
    EXPECT_FALSE(helper.permissions().testFlag(QFile::WriteGroup) || helper.permissions().testFlag(QFile::WriteOther));

    const QByteArray buildFolder = QByteArray::fromStdString(test::buildDir());
    int scanned = 0;
    for (QDirIterator it(root_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(buildFolder)) << file.fileName().toStdString() << " names the build folder";
        ++scanned;
    }
    EXPECT_GE(scanned, static_cast<int>(std::size(files)));
}

// The libraries `file` loads, as the dynamic loader resolves them (ldd).
QString loadedLibraries(const QString &file)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {file});
    if (!ldd.waitForFinished(test::kWaitLimitMs) || ldd.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(ldd.readAllStandardOutput());
}

// The web engine's libraries are the largest the studio has: the program itself loads none of
// them; the sign-in module beside it does, and finds every library it needs.
TEST_F(InstallTest, OnlyTheSignInModuleLoadsTheWebEngine)
{
    const QString program = loadedLibraries(installed("bin/pravelo"));
    ASSERT_FALSE(program.isEmpty());
    EXPECT_FALSE(program.contains(QStringLiteral("WebEngine"))) << program.toStdString();
    const QString module = loadedLibraries(installed("lib/pravelo/modules/pravelo-sign-in-browser.so"));
    EXPECT_TRUE(module.contains(QStringLiteral("libQt6WebEngineWidgets"))) << module.toStdString();
    EXPECT_FALSE(module.contains(QStringLiteral("not found"))) << module.toStdString();
}

TEST_F(InstallTest, TheInstalledStudioConnectsARememberedCameraWithTheIdentityBesideIt)
{
    pravelo::test::Process xvfb;
    const std::unique_ptr<pravelo::test::MapWatch> watch = pravelo::test::watchPrivateDisplay(xvfb);
    ASSERT_TRUE(watch);
    const std::string display = qgetenv("DISPLAY").toStdString();
    test::PrivateTestHome home; // the studio and the camera peer inherit its environment
    ASSERT_TRUE(home.enter());
    pravelo::test::privateDesktopFolders();
    const StudioAccount account;
    ASSERT_TRUE(account.usable()) << "no unprivileged account (nobody) to run the studio as";
    // The studio's side of the temporary home: the folder that holds its home and runtime folder.
    const QString studioHome = QFileInfo(qEnvironmentVariable(platform::AppPaths::kHomeEnv)).path();
    // The installed tree, readable as a package's files are.
    ASSERT_TRUE(QFile::setPermissions(root_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::ExeOther));
    int argc = 1;
    char name[] = "pravelo_install_tests";
    char *argv[] = {name, nullptr};
    QCoreApplication application(argc, argv); // the secret store's file and the database, as the studio opens them
    pravelo::test::everydaySettings();
    // The studio finds everything beside itself: no variable points it anywhere.
    for (const char *name : {"PRAVELO_CLIENT_IDENTITY", "PRAVELO_FACE_MODEL"})
        qunsetenv(name);
    // The X keyboard library trips AddressSanitizer's strict string checks (see tests/CMakeLists.txt).
    qputenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0");
    const std::string studioProgram = installed("bin/pravelo").toStdString();
    const std::string console = QFile::encodeName(platform::AppPaths::logDir() + "/studio.console").toStdString();

    pravelo::test::Process camera;
    std::string listening;
    ASSERT_TRUE(camera.start({test::cameraSimProgram(), "--name", kCameraName, "--id", kCameraId}, {}, true));
    ASSERT_TRUE(camera.readLine(listening, std::chrono::seconds(30)));
    ASSERT_NE(listening.rfind(':'), std::string::npos) << listening;

    // Starts the installed studio and waits for its main window.
    const auto start = [&](pravelo::test::Process &studio) {
        watch->forgetEarlier();
        return account.own(studioHome) && studio.start(account.command(studioProgram), console)
                   ? watch->waitForMapped("Pravelo", shell::MainWindowController::kMinimumWidth, test::kWaitLimit)
                   : std::nullopt;
    };
    // The first start makes the database and its passphrase, as for a new user.
    {
        pravelo::test::Process studio;
        const auto mapped = start(studio);
        ASSERT_TRUE(mapped);
        watch->close(mapped->first);
        ASSERT_TRUE(studio.waitExit(test::kWaitLimit))
            << tailOf(QString::fromStdString(console)) << tailOf(platform::AppPaths::logDir() + "/Pravelo.log");
    }
    storage::DeviceStorageEntity remembered;
    remembered.connectType = 1; // network
    remembered.deviceName = kCameraName;
    remembered.serial = kCameraId;
    remembered.ssid = "studio-net";
    remembered.ip = "127.0.0.1";
    remembered.port = std::atoi(listening.substr(listening.rfind(':') + 1).c_str());
    ASSERT_TRUE(pravelo::test::rememberCameras({remembered}));

    pravelo::test::Process studio;
    const auto mapped = start(studio);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1").arg(studio.pid())).ownerId(), account.uid());
    // The desktop's launcher and the running window are one application to the desktop.
    const std::string entryClass =
        desktopEntryValue(installed("share/applications/com.tovan.pravelo.desktop"), "StartupWMClass");
    EXPECT_FALSE(entryClass.empty());
    EXPECT_EQ(windowClass(display, mapped->first), entryClass);
    QImage picture;
    const bool shown = test::waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250)); // a picture is large: not every turn
        picture = windowPicture(display, mapped->first);
        return !picture.isNull() && showsTestPicture(picture);
    });
    const QString shot = qEnvironmentVariable("PRAVELO_SCREENSHOT_DIR");
    if (!shot.isEmpty() && !picture.isNull())
        picture.save(shot + QStringLiteral("/installed-studio.png"));
    EXPECT_TRUE(shown) << "the camera's picture never appeared: " << tailOf(QString::fromStdString(console))
                       << tailOf(platform::AppPaths::logDir() + "/Pravelo.log");

    // A second start while the studio runs: it hands over, ends with 0, and the running studio's
    // window comes back above a window that covered it.
    const xcb_window_t cover = coverWith(display);
    ASSERT_LT(stackingIndex(display, mapped->first), stackingIndex(display, cover));
    pravelo::test::Process second;
    ASSERT_TRUE(second.start(account.command(studioProgram), console + ".second"));
    ASSERT_TRUE(second.waitExit(test::kWaitLimit));
    EXPECT_TRUE(WIFEXITED(second.exitStatus()) && WEXITSTATUS(second.exitStatus()) == 0) << second.exitStatus();
    EXPECT_TRUE(test::waitUntil([&] { return stackingIndex(display, mapped->first) > stackingIndex(display, cover); }));
    watch->close(mapped->first);
    EXPECT_TRUE(studio.waitExit(test::kWaitLimit)) << tailOf(QString::fromStdString(console));
    home.leave();
}

} // namespace
