// The camera and microphone checks over folders of plain files standing in for device nodes. Root
// passes every access check, so the unusable cases run in a forked child that has become an
// unprivileged user first.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MediaPermissionTool.h"
#include "support/LogFile.h"

using pravelo::platform::MediaPermissionTool;
using Status = MediaPermissionTool::Status;

namespace {

// Used as both user id and group id; setuid and setgid take bare numbers, so no account entry is
// needed.
constexpr uid_t nobody = 65534;

// A failed ASSERT leaves only this helper, not the calling test, which carries on with the node
// missing or with the wrong mode.
void makeNode(const QString &path, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    // Set explicitly because the mode of a newly created file depends on the umask, while a later
    // change of mode does not.
    ASSERT_TRUE(file.setPermissions(permissions));
}

// The camera's and the microphone's status as this process sees them, or as the unprivileged
// user sees them when the test runs as root.
std::pair<Status, Status> statuses(const MediaPermissionTool &tool)
{
    if (geteuid() != 0)
        return {tool.cameraStatus(), tool.microphoneStatus()};
    int pipe_[2];
    // No case in the table expects restricted, so a failed pipe shows up as a failed case rather
    // than passing unnoticed.
    if (pipe(pipe_) != 0)
        return {Status::restricted, Status::restricted};
    // The child gets a copy of the tool and gives up root for itself alone; its two answers must
    // return through the pipe because memory is no longer shared.
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_[0]);
        // 0xFF means no answer. It is sent unchanged if any of the three identity calls fails, and
        // the parent's check on the first byte then reports it.
        unsigned char answer[2] = {0xFF, 0xFF};
        // The order matters: changing groups needs root, so setuid comes last. Supplementary
        // groups are cleared too, or root's groups could still open a node.
        if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0) {
            answer[0] = static_cast<unsigned char>(tool.cameraStatus());
            answer[1] = static_cast<unsigned char>(tool.microphoneStatus());
        }
        (void)!write(pipe_[1], answer, sizeof answer);
        // Leaves at once, without running exit handlers, flushing output buffers copied from the
        // parent, or returning into the test, where the child would delete the parent's temporary
        // folder.
        _exit(0);
    }
    // A read sees end of file only when every write end is closed. Without this, a child that died
    // before writing would leave the parent waiting forever.
    close(pipe_[1]);
    unsigned char answer[2] = {0xFF, 0xFF};
    (void)!read(pipe_[0], answer, sizeof answer);
    close(pipe_[0]);
    waitpid(child, nullptr, 0);
    EXPECT_NE(answer[0], 0xFF) << "the child could not become an unprivileged user";
    return {static_cast<Status>(answer[0]), static_cast<Status>(answer[1])};
}

} // namespace

TEST(MediaPermissionTool, StatusFollowsTheNodesAndTheSoundServer)
{
    const QFile::Permissions usable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther
                                      | QFile::ReadGroup | QFile::WriteGroup;
    // An empty flag set gives mode 0000, which shuts out the owner as well, so the denied cases
    // also hold when the test runs without root.
    const QFile::Permissions unusable; // nobody but root may open it
    struct Case {
        const char *name;
        QStringList videoNodes;      // "name:u" usable, "name:x" unusable by others
        QStringList soundNodes;
        bool soundServer;
        Status camera;
        Status microphone;
    };
    // One usable node is enough: video0:x with video2:u gives authorized. Only names ending in "c"
    // count for the microphone, so a usable pcmC0D0p alone stays notDetermined. A usable sound
    // server socket outweighs an unusable capture node, as the last case shows.
    const Case cases[] = {
        {"no nodes", {}, {}, false, Status::notDetermined, Status::notDetermined},
        {"usable nodes", {"video0:x", "video2:u"}, {"pcmC0D0p:x", "pcmC0D0c:u"}, false, Status::authorized,
         Status::authorized},
        {"unusable nodes", {"video0:x", "video1:x"}, {"pcmC1D0c:x"}, false, Status::denied, Status::denied},
        {"other nodes only", {"vbi0:u", "media0:u"}, {"pcmC0D0p:u", "controlC0:u"}, false, Status::notDetermined,
         Status::notDetermined},
        {"sound server", {}, {"pcmC1D0c:x"}, true, Status::notDetermined, Status::authorized},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("dev/snd"));
        QDir(root.path()).mkpath(QStringLiteral("run/pulse"));
        // The folders must be enterable by the unprivileged child.
        for (const char *folder : {"", "/dev", "/dev/snd", "/run", "/run/pulse"})
            QFile(root.path() + QString::fromLatin1(folder)).setPermissions(usable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        // The part before the colon is the file name and the suffix picks the mode: "video0:x"
        // makes dev/video0 with no permissions.
        for (const QString &node : c.videoNodes)
            makeNode(root.filePath(QStringLiteral("dev/") + node.section(':', 0, 0)),
                     node.endsWith(QStringLiteral(":u")) ? usable : unusable);
        for (const QString &node : c.soundNodes)
            makeNode(root.filePath(QStringLiteral("dev/snd/") + node.section(':', 0, 0)),
                     node.endsWith(QStringLiteral(":u")) ? usable : unusable);
        if (c.soundServer)
            makeNode(root.filePath(QStringLiteral("run/pulse/native")), usable);
        MediaPermissionTool tool({root.filePath(QStringLiteral("dev")), root.filePath(QStringLiteral("dev/snd")),
                                  root.filePath(QStringLiteral("run"))});
        const auto [camera, microphone] = statuses(tool);
        EXPECT_EQ(camera, c.camera);
        EXPECT_EQ(microphone, c.microphone);
    }
}

TEST(MediaPermissionTool, ChecksLogTheirStatusAndTheAddressesStay)
{
    pravelo::test::LogFile log;
    pravelo::log::setLevel(pravelo::log::Level::Debug);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("snd"));
    // Owner access is enough here, since the checks run in this process and not in the
    // unprivileged child.
    makeNode(root.filePath(QStringLiteral("video0")), QFile::ReadOwner | QFile::WriteOwner);
    // The sound folder is empty and the third folder is never created, so the microphone check
    // finds nothing and must return false with notDetermined.
    MediaPermissionTool tool({root.path(), root.filePath(QStringLiteral("snd")), root.filePath(QStringLiteral("none"))});
    EXPECT_TRUE(tool.checkCameraPermission());
    EXPECT_FALSE(tool.checkMicrophonePermission());
    EXPECT_EQ(log.count("video authorized"), 1);
    EXPECT_EQ(log.count("audio notDetermined"), 1);

    EXPECT_EQ(MediaPermissionTool::cameraPermissionURL().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera"));
    EXPECT_EQ(MediaPermissionTool::microphonePermissionURL().toString(),
              QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"));
    EXPECT_EQ(MediaPermissionTool::cameraPermissionURL(), MediaPermissionTool::cameraPermissionURL());
}
