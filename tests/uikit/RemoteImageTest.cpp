/*
 * These tests load pictures into labels through a RemoteImageLoader from a small HTTP server on
 * the loopback address, with a RemoteImageCache in a temporary folder. A picture found in the
 * cache is set before setImage returns; otherwise a request starts and the label keeps its
 * placeholder until the download ends. A failed load writes one log line and changes neither the
 * label nor the cache. The test addresses carry a token in the query, and the checks search the
 * log and the cache files to make sure it does not end up there.
 */
#include "uikit/RemoteImage.h"

#include "support/LogFile.h"
#include "support/PeerProcess.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pravelo;
using pravelo::test::LogFile;
using pravelo::uikit::RemoteImageCache;
using pravelo::uikit::RemoteImageLoader;

namespace {

// A text distinctive enough that finding it in a log or cache file means that a query leaked.
constexpr const char *kToken = "SECRETTOKEN42";

// The picture is encoded in memory, so the tests need no image files on disk.
QByteArray pngBytes(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files);
}

// A label that shows a 2 x 2 placeholder until a picture replaces it.
struct PictureLabel : QLabel {
    // The size tells the states apart: 2 x 2 is the placeholder, 8 x 6 the served picture.
    PictureLabel()
    {
        QPixmap placeholder(2, 2);
        placeholder.fill(Qt::gray);
        setPixmap(placeholder);
    }
    QSize shown() const { return pixmap().size(); }
};

// A loopback HTTP server serving a picture and an HTML page; nothing at /missing.png.
class RemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(served_.isValid() && cache_.isValid());
        writeFile(served_.filePath(QStringLiteral("pic.png")), pngBytes(QSize(8, 6), Qt::red));
        writeFile(served_.filePath(QStringLiteral("page.html")), "<html><body>not a picture</body></html>");
        port_ = pravelo::test::freeTcpPort();
        // The server is Python's own http.server module, so python3 must be installed where the
        // tests run.
        ASSERT_TRUE(server_.start({"python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port_),
                                   "--directory", served_.path().toStdString()}));
        // The process starts before it listens, so the first request has to wait until the port
        // accepts connections.
        ASSERT_TRUE(test::waitUntil([&] { return pravelo::test::tcpAccepts(port_); }));
    }

    QString url(const char *path) const
    {
        // The path and the token are filled in by one call, so a percent sign in the path would
        // not be taken for a place marker. The server ignores the query when it looks for the
        // file.
        return QStringLiteral("http://127.0.0.1:%1/%2?access_token=%3").arg(port_).arg(QLatin1String(path), QLatin1String(kToken));
    }
    static void finish(RemoteImageLoader &loader)
    {
        // qWaitFor keeps the event loop running, which the replies need to arrive. The wait ends
        // when no request is open, whether it succeeded or failed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return loader.requestsPending() == 0; }, int(test::kWaitLimit.count())));
    }
    // No cache file and no log line holds the token, in its name or its bytes.
    void expectTokenNowhere(const LogFile &logs) const
    {
        EXPECT_EQ(logs.text().find(kToken), std::string::npos) << logs.text();
        // The file names are searched as well as the bytes, since the names are derived from the
        // address.
        for (const QString &name : filesIn(cache_.path())) {
            EXPECT_FALSE(name.contains(QLatin1String(kToken)));
            QFile file(cache_.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(kToken)) << name.toStdString();
        }
    }

    // Members are destroyed in reverse order, so the server object goes before the folder it
    // serves.
    QTemporaryDir served_;
    QTemporaryDir cache_;
    pravelo::test::Process server_;
    int port_ = 0;
};

} // namespace

TEST_F(RemoteImageTest, DownloadsOnceAndServesFromTheCacheAfterARestart)
{
    LogFile logs;
    {
        // The loader and its labels live in an inner scope, so they are gone before the second
        // loader opens the same folder.
        RemoteImageLoader loader{RemoteImageCache(cache_.path())};
        PictureLabel first;
        PictureLabel second;
        loader.setImage(&first, url("pic.png"));
        EXPECT_EQ(first.shown(), QSize(2, 2)); // nothing before the download ends
        finish(loader);
        EXPECT_EQ(first.shown(), QSize(8, 6));

        // A second view of the same picture: set before the call returns, with no request.
        loader.setImage(&second, url("pic.png"));
        EXPECT_EQ(second.shown(), QSize(8, 6));
        // The count stays at 1 after two calls, so the second label was filled from the cache.
        EXPECT_EQ(loader.requestsStarted(), 1);
        EXPECT_EQ(filesIn(cache_.path()).size(), 1);
    }

    // The studio's objects start again, signed in anew, and the server is gone: the cache serves
    // the picture, whose address now carries another token.
    ASSERT_TRUE(server_.kill(SIGTERM));
    // A new loader on the same folder knows nothing but the files, as after a restart of the
    // program.
    RemoteImageLoader again{RemoteImageCache(cache_.path())};
    PictureLabel third;
    // Only the query differs from the stored address, and the cache key leaves the query out, so
    // the entry is found.
    again.setImage(&third, url("pic.png").replace(QLatin1String(kToken), QStringLiteral("EAAnextsignin")));
    // No events are processed in between, so the picture must have been set within the call.
    EXPECT_EQ(third.shown(), QSize(8, 6));
    EXPECT_EQ(again.requestsStarted(), 0);
    EXPECT_EQ(logs.count("网络请求失败: "), 0) << logs.text();
    expectTokenNowhere(logs);
}

TEST_F(RemoteImageTest, FailuresLogOneLineKeepThePictureAndCacheNothing)
{
    // The two paths fail in different ways: the first gets an error status, the second arrives in
    // full but cannot be decoded as a picture.
    for (const char *path : {"missing.png", "page.html"}) {
        SCOPED_TRACE(path);
        LogFile logs;
        RemoteImageLoader loader{RemoteImageCache(cache_.path())};
        PictureLabel label;
        loader.setImage(&label, url(path));
        finish(loader);
        EXPECT_EQ(label.shown(), QSize(2, 2));
        // Both rounds use the same folder, so anything stored by a failure would be seen here.
        EXPECT_TRUE(filesIn(cache_.path()).isEmpty());
        EXPECT_EQ(logs.count("网络请求失败: "), 1) << logs.text();
        EXPECT_NE(logs.text().find(path), std::string::npos) << logs.text(); // the path stays, to find the fault
        expectTokenNowhere(logs);
    }

    {
        // A picture larger than the whole cache is never kept.
        RemoteImageLoader small{RemoteImageCache(cache_.path(), 10)};
        PictureLabel label;
        small.setImage(&label, url("pic.png"));
        finish(small);
        EXPECT_TRUE(filesIn(cache_.path()).isEmpty());
    }

    // A stopped server: the error text quotes the URL, its query must not reach the log.
    ASSERT_TRUE(server_.kill(SIGTERM));
    LogFile logs;
    RemoteImageLoader loader{RemoteImageCache(cache_.path())};
    PictureLabel label;
    loader.setImage(&label, url("pic.png"));
    finish(loader);
    EXPECT_EQ(label.shown(), QSize(2, 2));
    EXPECT_EQ(logs.count("网络请求失败: "), 1) << logs.text();
    expectTokenNowhere(logs);
}

TEST_F(RemoteImageTest, OnlyHttpUrlsAreFetched)
{
    // The file address points to a picture that exists, so it is refused for its scheme and not
    // because the file is missing. The text that is no URL and the empty one are refused in the
    // same way.
    const QString refused[] = {
        QStringLiteral("not a url"),
        QString(),
        QStringLiteral("file://%1/pic.png?access_token=%2").arg(served_.path(), QLatin1String(kToken)),
        QStringLiteral("qrc:/images/back_arrow.svg?access_token=%1").arg(QLatin1String(kToken)),
        QStringLiteral("ftp://127.0.0.1:%1/pic.png").arg(port_),
    };
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        LogFile logs;
        RemoteImageLoader loader{RemoteImageCache(cache_.path())};
        PictureLabel label;
        loader.setImage(&label, text);
        // This is checked without waiting, because the refusal happens within the call and no
        // request is ever started.
        EXPECT_EQ(loader.requestsStarted(), 0);
        EXPECT_EQ(label.shown(), QSize(2, 2));
        EXPECT_EQ(logs.count("网络请求失败: "), 1) << logs.text();
        expectTokenNowhere(logs);
    }
}

TEST(RemoteImageCache, KeepsPicturesOnlyAndRemovesTheOldestBeyondTheCap)
{
    QTemporaryDir dir;
    const QByteArray picture = pngBytes(QSize(16, 16), Qt::blue);
    // The limit has room for two and a half pictures, so two fit and the third goes over it.
    RemoteImageCache cache(dir.path(), 2 * picture.size() + picture.size() / 2);
    // The cache checks the content itself and refuses bytes that are not a picture, whatever the
    // address ends in.
    EXPECT_FALSE(cache.store(QUrl(QStringLiteral("http://a/x.png")), "<html>error</html>"));
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());

    const QUrl a(QStringLiteral("http://a/1.png")), b(QStringLiteral("http://a/2.png")), c(QStringLiteral("http://a/3.png"));
    const QDateTime now = QDateTime::currentDateTime();
    // The three files are written almost at once, so their times are set back by hand to make the
    // order of age certain.
    const auto age = [&](const QUrl &url, int seconds) {
        QFile file(cache.fileFor(url));
        // ReadWrite keeps the content, which WriteOnly would empty, and the file must be open to
        // change its time.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(now.addSecs(-seconds), QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(cache.store(a, picture));
    age(a, 200);
    ASSERT_TRUE(cache.store(b, picture));
    age(b, 100);
    // Storing the third picture removes the oldest file, a at 200 seconds, and leaves b and c,
    // which together fill two of the two and a half places.
    ASSERT_TRUE(cache.store(c, picture));
    EXPECT_TRUE(cache.read(a).isNull());
    EXPECT_EQ(cache.read(b).size(), QSize(16, 16));
    EXPECT_EQ(cache.read(c).size(), QSize(16, 16));
    EXPECT_EQ(filesIn(dir.path()).size(), 2);

    // The key is the address without its query or fragment.
    EXPECT_EQ(cache.fileFor(QUrl(QStringLiteral("http://a/p?access_token=1"))),
              cache.fileFor(QUrl(QStringLiteral("http://a/p?access_token=2#x"))));
    // The same query on another path gives another file, so the path does count for the key.
    EXPECT_NE(cache.fileFor(QUrl(QStringLiteral("http://a/p?t=1"))), cache.fileFor(QUrl(QStringLiteral("http://a/q?t=1"))));

    // A picture larger than the whole cap is not kept.
    RemoteImageCache tiny(dir.path(), picture.size() - 1);
    EXPECT_FALSE(tiny.store(QUrl(QStringLiteral("http://a/4.png")), picture));
}

TEST(RemoteImage, ErrorTextsLoseTheQueriesOfTheirUrls)
{
    // A query runs from the question mark to the next space or the #, so the fragment and the
    // words after the address stay. Each URL in a text is treated, and a text without one comes
    // back unchanged.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Error transferring http://h/p.png?access_token=abc - server replied: Not Found"),
         QStringLiteral("Error transferring http://h/p.png - server replied: Not Found")},
        {QStringLiteral("https://h/a?x=1#frag and https://h/b?y=2"), QStringLiteral("https://h/a#frag and https://h/b")},
        {QStringLiteral("Connection refused"), QStringLiteral("Connection refused")},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(uikit::withoutUrlQueries(text), expected);
}
