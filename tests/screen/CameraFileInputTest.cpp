// Names and addresses from a camera, checked before they reach the file system or the network.

#include "screen/CameraFileInput.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pravelo::screen;

namespace {

TEST(CameraFileInput, LocalNameIsTheLastPartOrRefused)
{
    struct Case {
        QString camera;
        QString local; // empty: refused
    };
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b.mp4");
    for (const Case &c : std::vector<Case>{
             {"a.mp4", "a.mp4"},
             {"DCIM/100MEDIA/a.mp4", "a.mp4"},
             {"../evil.mp4", "evil.mp4"},
             {"/etc/x.mp4", "x.mp4"},
             {"a.mp4/", "a.mp4"},
             {"../../..//b c.mp4", "b c.mp4"},
             {"", ""},
             {"/", ""},
             {".", ""},
             {"..", ""},
             {"a/..", ""},
             {".hidden.mp4", ""},
             {"a\\..\\b.mp4", ""},
             {"a\nb.mp4", ""},
             {"a\x7f" "b.mp4", ""},
             {nul, ""},
             {QString(256, QLatin1Char('x')), ""},
         }) {
        const LocalFileName local = localFileName(c.camera);
        EXPECT_EQ(local.name, c.local) << c.camera.toStdString();
        EXPECT_EQ(local.refusal.isEmpty(), !c.local.isEmpty()) << c.camera.toStdString();
    }
    // Shown names keep what the camera gave when it has no part.
    EXPECT_EQ(lastPathPart(QStringLiteral("DCIM/a.mp4")), QStringLiteral("a.mp4"));
    EXPECT_EQ(lastPathPart(QStringLiteral("//")), QStringLiteral("//"));
}

TEST(CameraFileInput, TargetMustLieInTheFolder)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("records"));
    EXPECT_FALSE(targetInside(folder, QStringLiteral("a.mp4"))) << "a missing folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(targetInside(folder, QStringLiteral("a.mp4")), folder + QStringLiteral("/a.mp4"));
    // Through a link to the folder, the target is named by the real folder.
    ASSERT_TRUE(QFile::link(folder, root.filePath(QStringLiteral("link"))));
    EXPECT_EQ(targetInside(root.filePath(QStringLiteral("link")), QStringLiteral("a.mp4")),
              folder + QStringLiteral("/a.mp4"));
    // A link planted at the target's place that leads out of the folder (or nowhere) is refused.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.mp4")), folder + QStringLiteral("/out.mp4")));
    EXPECT_FALSE(targetInside(folder, QStringLiteral("out.mp4")));
    EXPECT_FALSE(targetInside(folder, QStringLiteral("x/a.mp4")));
}

TEST(CameraFileInput, OnlyHttpAndHttpsAddressesOfTheCameraItself)
{
    struct Case {
        const char *url;
        const char *cameraHost;
        bool fetched;
    };
    const Case cases[] = {
        {"http://192.168.1.8/DCIM/a.mp4", "192.168.1.8", true},
        {"https://camera.local:8443/a.mp4", "Camera.Local", true}, // another port of the camera
        {"HTTP://h/a", "h", true},
        {"http://[::1]:8080/a.mp4", "0:0::1", true},
        {"http://192.168.1.9/DCIM/a.mp4", "192.168.1.8", false}, // another machine on the LAN
        {"https://media.example.org/a.mp4", "192.168.1.8", false},
        {"http://192.168.1.8.example.org/a.mp4", "192.168.1.8", false},
        {"http://user@192.168.1.9/a.mp4", "192.168.1.8", false},
        {"http://192.168.1.8/a.mp4", "", false}, // a camera reached at no known address
        {"http://localhost/a.mp4", "127.0.0.1", false},
        {"file:///etc/passwd", "127.0.0.1", false},
        {"/etc/passwd", "127.0.0.1", false},
        {"concat:a|b", "127.0.0.1", false},
        {"subfile,,start,0,end,1,,:/etc/passwd", "127.0.0.1", false},
        {"ftp://h/a.mp4", "h", false},
        {"http://", "h", false},
        {"http:///a.mp4", "h", false},
        {"", "h", false},
        {"rtsp://h/a", "h", false},
    };
    for (const Case &c : cases) {
        const QString url = QString::fromLatin1(c.url), host = QString::fromLatin1(c.cameraHost);
        EXPECT_EQ(isCameraMediaUrl(url, host), c.fetched) << c.url << " from " << c.cameraHost;
        // A refusal always says why; an accepted address has nothing to say.
        EXPECT_EQ(cameraMediaRefusal(url, host).isEmpty(), c.fetched) << c.url << " from " << c.cameraHost;
    }
    // The refusal names the cause: another host than the camera's, or an address that is no
    // camera's http(s) address at all.
    EXPECT_EQ(cameraMediaRefusal(QStringLiteral("http://192.168.1.9/DCIM/a.mp4"), QStringLiteral("192.168.1.8")),
              QStringLiteral("192.168.1.9 is not the camera's address 192.168.1.8"));
    EXPECT_EQ(cameraMediaRefusal(QStringLiteral("file:///etc/passwd"), QStringLiteral("127.0.0.1")),
              QStringLiteral("only http and https addresses of the camera are fetched"));
    EXPECT_EQ(cameraMediaRefusal(QStringLiteral("http://192.168.1.8/a.mp4"), QString()),
              QStringLiteral("the camera's address is not known"));
}

TEST(CameraFileInput, RedirectsStayOnTheCameraAndNeverDropHttps)
{
    struct Case {
        const char *from;
        const char *to;
        bool followed;
    };
    const Case cases[] = {
        {"http://192.168.1.8/a.mp4", "http://192.168.1.8/DCIM/a.mp4", true},
        {"http://192.168.1.8/a.mp4", "https://192.168.1.8:8443/a.mp4", true}, // up to https, another port
        {"https://192.168.1.8/a.mp4", "https://192.168.1.8/b.mp4", true},
        {"https://192.168.1.8/a.mp4", "http://192.168.1.8/a.mp4", false}, // down to http
        {"http://192.168.1.8/a.mp4", "http://192.168.1.9/a.mp4", false},  // another machine of the LAN
        {"http://192.168.1.8/a.mp4", "https://media.example.org/a.mp4", false},
        {"http://192.168.1.8/a.mp4", "file:///etc/passwd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isCameraMediaRedirect(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.followed)
            << c.from << " -> " << c.to;
    const QString words = refusedRedirectText(QUrl(QStringLiteral("http://192.168.1.8/a.mp4")),
                                              QUrl(QStringLiteral("https://media.example.org/a.mp4")));
    EXPECT_TRUE(words.contains(QStringLiteral("http://192.168.1.8")) && words.contains(QStringLiteral("https://media.example.org")))
        << words.toStdString();
}

} // namespace
