// The feedback form and its upload against the loopback HTTPS peer (tests/support/http_peer.py
// with the development web certificate), which reports what each POST's form held.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "shell/FeedbackAddImageView.h"
#include "shell/FeedbackView.h"
#include "shell/HttpManager.h"
#include "shell/SiteLinks.h"
#include "support/HttpPeer.h"
#include "support/TestPaths.h"
#include "support/MainWindowFixture.h"
#include "support/ToastRecorder.h"
#include "support/Wait.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/Localization.h"
#include "uikit/PopoverView.h"
#include "uikit/ToastView.h"

using namespace pravelo;
using namespace pravelo::shell;
using pravelo::test::settleEvents;
using pravelo::test::settleUntil;
using pravelo::test::ToastRecorder;
using pravelo::test::waitUntil;
namespace L10n = pravelo::uikit::L10n;

namespace {

// Closes the failure alerts the form opened, as the user does once they are read.
void closeFailureAlerts(const QString &title)
{
    // Looks through all widgets of the application, since an alert need not be a child of the
    // form. The title has to match, so the feedback dialog, itself an AlertView, stays open, and
    // alerts already dismissed are passed over.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *alert = qobject_cast<uikit::AlertView *>(widget);
            alert && alert->isVisible() && !alert->isDismissed() && alert->titleLabel()->text() == title)
            alert->dismiss();
    settleEvents();
}

// Hex text, so that it can be compared with the "sha256" string in the peer's report.
QByteArray sha256Of(const QByteArray &bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes and no failure of its own, so callers have to
    // check the size where it matters.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage solid(QColor color, QSize size = {64, 40})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Holds what the tests share: a temporary folder, one uploader for all forms, and the HTTPS peer,
// which runs only in tests that call startPeer(). Tests send a form, then read back through
// posts(), partNames() and part() what the peer received.
class FeedbackViewTest : public pravelo::test::MainWindowFixture {
protected:
    // Runs once, before the first test. It changes Qt's default TLS configuration for the whole
    // process, and that has to happen before a request is made, since connections take their
    // configuration from the default.
    static void SetUpTestSuite()
    {
        // The service's certificate comes from the development authority.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QFile ca(test::devCertPath("ca.pem"));
        ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
        config.addCaCertificates(QSslCertificate::fromData(ca.readAll()));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        uikit::Localization::shared().setCurrentLanguage(QStringLiteral("en"));
    }

    // Each rule gives a path, the way the peer answers there and a status. The certificate is set
    // before the start. Callers assert the result, as nothing can be sent without a running peer.
    bool startPeer(const std::vector<pravelo::test::HttpPeer::Rule> &rules = {})
    {
        peer.useTls(test::devCertDir() + "/web.pem", test::devCertDir() + "/web.key");
        return peer.start(dir.path().toStdString(), dir.filePath(QStringLiteral("peer.log")).toStdString(), rules);
    }

    // The forms the peer received at `path`, parsed.
    QList<QJsonObject> posts(const std::string &path) const
    {
        // The peer reports each POST as one line of JSON, so the size of this list is the number
        // of requests that reached the path. Tests use it to show that nothing was sent twice.
        QList<QJsonObject> forms;
        for (const std::string &line : peer.posts(path))
            forms << QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        return forms;
    }

    // Lists the parts in the order they were sent. A file is listed by its file name and a plain
    // field by its field name, because all files share the field name "files" and could not be
    // told apart by it.
    static QStringList partNames(const QJsonObject &form)
    {
        QStringList names;
        for (const QJsonValue part : form.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject p = part.toObject();
            names << (p.value(QStringLiteral("filename")).isString() ? p.value(QStringLiteral("filename")).toString()
                                                                     : p.value(QStringLiteral("name")).toString());
        }
        return names;
    }
    static QJsonObject part(const QJsonObject &form, const QString &name)
    {
        // A plain field is matched by name only when its file name is null, so asking for "files"
        // does not return some picture. An unknown name gives an empty object, whose values then
        // read as empty strings.
        for (const QJsonValue value : form.value(QStringLiteral("parts")).toArray()) {
            const QJsonObject p = value.toObject();
            if (p.value(QStringLiteral("filename")).toString() == name
                || (p.value(QStringLiteral("filename")).isNull() && p.value(QStringLiteral("name")).toString() == name))
                return p;
        }
        return {};
    }

    // A form that passes every check.
    static void fill(FeedbackView &form, int channel = 2)
    {
        form.contentInputTF()->setPlainText(QStringLiteral("The picture froze."));
        form.contactInput()->setText(QStringLiteral("user@example.org"));
        form.chooseChannel(channel);
    }

    QTemporaryDir dir;
    // A member, so it outlives the forms that the test bodies build on it.
    HttpManager uploader;
    pravelo::test::HttpPeer peer;
};

} // namespace

// The limit of 500 counts characters as the user sees them, not UTF-16 units. Plain letters cover
// the edge from 499 to 501, and an emoji and a combined letter cover characters made of several
// units.
TEST_F(FeedbackViewTest, DescriptionCountsAndCutsWhatTheUserSees)
{
    FeedbackView form(uploader);
    QPlainTextEdit *text = form.contentInputTF();
    // Reads the palette at each call, since the label changes its colour when the limit is
    // reached.
    const auto counterColor = [&] { return form.contentCountLabel()->palette().color(QPalette::WindowText).name(); };
    EXPECT_EQ(form.contentCountLabel()->text(), QStringLiteral("0/500"));

    text->setPlainText(QString(499, QLatin1Char('a')));
    EXPECT_EQ(form.contentCountLabel()->text(), QStringLiteral("499/500"));
    EXPECT_EQ(counterColor(), QStringLiteral("#949597"));

    text->setFocus();
    // The cursor is moved because setPlainText() leaves it at the start, where the typed letter
    // would land in front of the text.
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_X);
    EXPECT_EQ(form.contentCountLabel()->text(), QStringLiteral("500/500"));
    EXPECT_EQ(counterColor(), QStringLiteral("#ff3b30"));
    // The text is full at this point, so this letter has to be dropped while the x typed before it
    // stays.
    QTest::keyClick(text, Qt::Key_Y);
    EXPECT_EQ(text->toPlainText(), QString(499, QLatin1Char('a')) + QLatin1Char('x')) << "the 501st is cut";

    // Pasted: 300 thumbs with a skin tone (four UTF-16 units each) and 300 letters keep the
    // first 500 characters, no emoji cut in half.
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
    // That is 600 visible characters in 1,500 units. The first 500 are all 300 thumbs and 200 of
    // the letters, or 1,400 units, so a limit counted in units would cut much earlier.
    QString pasted = thumb.repeated(300) + QString(300, QLatin1Char('b'));
    text->setPlainText(pasted);
    EXPECT_EQ(text->toPlainText(), thumb.repeated(300) + QString(200, QLatin1Char('b')));
    EXPECT_EQ(form.contentCountLabel()->text(), QStringLiteral("500/500"));
    text->setPlainText(QStringLiteral("e\u0301"));
    EXPECT_EQ(form.contentCountLabel()->text(), QStringLiteral("1/500")) << "a combined letter counts once";
    EXPECT_EQ(form.size(), QSize(460, 630));
}

// Each case fails one check, and the alert has to name exactly that one. The second case lacks
// both the channel and the contact, and the alert asks for the channel, which shows that the
// channel is checked first.
TEST_F(FeedbackViewTest, ChecksComeInOrderAndSendNothingUntilAllPass)
{
    ASSERT_TRUE(startPeer());
    struct Case {
        const char *description;
        bool channel;
        const char *contact;
        QString missing; // what the alert asks for
    };
    const Case cases[] = {
        {"", true, "user@example.org", L10n::feedbackDescription.text()},
        {"It froze", false, "", L10n::selectSaleChannelTip.text()},
        {"It froze", true, "", L10n::feedbackMailTip.text()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        // New for each case, so the exact lists of alerts below hold only this case's alert.
        ToastRecorder toasts;
        FeedbackView form(uploader);
        form.setServiceURL(QUrl(QString::fromStdString(peer.url("/feedback"))));
        form.contentInputTF()->setPlainText(QString::fromUtf8(c.description));
        form.contactInput()->setText(QString::fromUtf8(c.contact));
        if (c.channel)
            form.chooseChannel(0);
        // Stays false unless the form reports success, so it shows that a refused form does not
        // call the callback.
        bool done = false;
        form.commitFeedback([&] { done = true; });
        settleEvents();
        // An alert that stays until read: what is missing, not a passing toast.
        EXPECT_EQ(toasts.alerts, QStringList{L10n::feedbackNotComplete.text()});
        EXPECT_EQ(toasts.alertMessages, QStringList{c.missing});
        EXPECT_TRUE(toasts.messages.isEmpty());
        // The alert stays until it is dismissed, so it is closed here to let the next case start
        // without it.
        closeFailureAlerts(L10n::feedbackNotComplete.text());
        EXPECT_FALSE(form.isSubmitting());
        EXPECT_FALSE(done);
    }
    // A form that passes goes out; the checks above sent nothing before it.
    FeedbackView form(uploader);
    form.setServiceURL(QUrl(QString::fromStdString(peer.url("/feedback"))));
    fill(form);
    bool done = false;
    form.commitFeedback([&] { done = true; });
    // The three refused forms above used the same address, so they would be part of the count that
    // follows.
    ASSERT_TRUE(settleUntil([&] { return done; }));
    EXPECT_EQ(posts("/feedback").size(), 1);
}

// The log option is switched on first, then the channel is set in two ways, through the list and
// directly. The option has to survive both.
TEST_F(FeedbackViewTest, ChannelListSetsTheTitleAndLeavesTheLogOption)
{
    FeedbackView form(uploader);
    form.setParent(main->centralWidget());
    form.show();
    // The two spaces at the end belong to the title. They are also sent with the channel name, as
    // the upload test shows.
    EXPECT_EQ(form.channelTitle(), L10n::selectSaleChannelTip.text() + QStringLiteral("  "));
    form.logBtn()->click();
    settleEvents();
    ASSERT_TRUE(form.logBtn()->isSelected);

    uikit::PopoverView *list = form.showChannelList();
    settleEvents();
    // The positions count from 0 and the text keys from 1, so the last of the 19 entries, position
    // 18, is saleChannel_19. In the same way choosing item 4 below gives saleChannel_5.
    ASSERT_EQ(list->items().size(), 19);
    EXPECT_EQ(list->items().at(0)->titleLabel()->text(), uikit::localized("saleChannel_1"));
    EXPECT_EQ(list->items().at(18)->titleLabel()->text(), uikit::localized("saleChannel_19"));
    list->chooseItem(4);
    settleEvents();
    EXPECT_EQ(form.channelTitle(), uikit::localized("saleChannel_5") + QStringLiteral("  "));
    form.chooseChannel(7);
    EXPECT_EQ(form.channelTitle(), uikit::localized("saleChannel_8") + QStringLiteral("  "));
    EXPECT_TRUE(form.logBtn()->isSelected) << "the channel list does not touch the log option";
    // The form lives on the stack, so it leaves the window's widget before the test ends.
    form.setParent(nullptr);
}

TEST_F(FeedbackViewTest, PictureRowKeepsFiveInOrderAndIgnoresWhatIsNoImage)
{
    // One file of each kind the chooser offers, each its own colour, and a text named ".png".
    const QList<QPair<QString, QColor>> files = {
        {QStringLiteral("a.png"), Qt::red},   {QStringLiteral("b.jpg"), Qt::green}, {QStringLiteral("c.bmp"), Qt::blue},
        {QStringLiteral("d.tiff"), Qt::yellow},
    };
    // The file ending decides which format QImage writes.
    for (const auto &[name, color] : files)
        ASSERT_TRUE(solid(color).save(dir.filePath(name))) << name.toStdString();
    QFile svg(dir.filePath(QStringLiteral("e.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'><rect width='30' height='20' fill='#ff00ff'/></svg>");
    svg.close();
    QFile fake(dir.filePath(QStringLiteral("notes.png")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("this is a text, not a picture\n");
    fake.close();

    FeedbackAddImageView row;
    // The name ends in .png but the content is text, so the refusal has to come from reading the
    // file and not from its name.
    EXPECT_FALSE(row.addImageFile(dir.filePath(QStringLiteral("notes.png"))));
    EXPECT_TRUE(row.images().isEmpty());
    for (const char *name : {"a.png", "b.jpg", "c.bmp", "d.tiff", "e.svg"}) {
        // Checked before each picture is added, so the button has to be there up to and including
        // the fifth.
        EXPECT_FALSE(row.addImageBtn()->isHidden()) << name;
        EXPECT_TRUE(row.addImageFile(dir.filePath(QString::fromLatin1(name)))) << name;
    }
    EXPECT_TRUE(row.addImageBtn()->isHidden()) << "five pictures fill the row";
    EXPECT_FALSE(row.addImageFile(dir.filePath(QStringLiteral("a.png")))) << "a sixth is dropped";
    ASSERT_EQ(row.thumbnails().size(), 5);
    EXPECT_EQ(row.images().at(4).size(), QSize(30, 20)) << "the drawing at its own size";
    // Each thumbnail is 48 pixels wide and the next starts 64 after it, so the second one is at x
    // = 64.
    EXPECT_EQ(row.thumbnails().at(1)->geometry(), QRect(64, 0, 48, 48));

    // Deleting the second shows the add button again; the others keep their order.
    FeedbackAddImageView::deleteButtonOf(row.thumbnails().at(1))->click();
    settleEvents();
    ASSERT_EQ(row.images().size(), 4);
    EXPECT_FALSE(row.addImageBtn()->isHidden());
    // Red, blue, yellow and magenta: the second picture, the green one, is gone. It was the only
    // JPEG, so the remaining colours come from files that keep them exactly.
    const QList<QRgb> expected = {QColor(Qt::red).rgb(), QColor(Qt::blue).rgb(), QColor(Qt::yellow).rgb(),
                                  QColor(255, 0, 255).rgb()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row.images().at(i).pixel(5, 5) | 0xFF000000u, expected.at(i)) << i;
    // The button takes the first free place: after four pictures that is x = 256.
    EXPECT_EQ(row.addImageBtn()->geometry().x(), 4 * 64);
}

// Sends a complete form through the dialog, with two pictures and three log files, and checks the
// order, names, types and content of the parts the peer received. A second form then shows that a
// log option switched on and off again sends no log.
TEST_F(FeedbackViewTest, UploadCarriesTheFieldsPicturesAndNewestLogFirst)
{
    ASSERT_TRUE(startPeer());
    // The address goes in through the stored setting and not through setServiceURL(). The request
    // is later looked up under kFeedbackPath, so the form itself has to add that path to the base
    // address.
    platform::UserDefaults::standard().setValue(QString::fromLatin1(SiteLinks::kFeedbackURLKey),
                                                QString::fromStdString(peer.url("")));
    // Three rolling log files of the real logger, about 1 MiB each.
    QTemporaryDir logs;
    log::LogConfig config;
    config.directory = logs.path().toStdString();
    config.maxFileBytes = 1024u * 1024u;
    config.maxFiles = 3;
    ASSERT_TRUE(log::init(config));
    const std::string filler(1000, 'l');
    // 3,500 lines of more than 1,000 bytes come to about 3.5 MB. That is more than three files of
    // 1 MiB can hold, so all three exist by the end.
    for (int i = 0; i < 3500; ++i)
        PV_LOG_INFO("line {} {}", i, filler);
    log::flush();
    const QStringList rolled = FeedbackView::rollingLogFiles(QString::fromStdString(log::currentFile()));
    // The file being written comes first, then the rotated ones from newer to older. This is the
    // order in which they are sent as log0, log1 and log2.
    ASSERT_EQ(rolled, (QStringList{"Pravelo.log", "Pravelo.1.log", "Pravelo.2.log"}));

    ToastRecorder toasts;
    // A QPointer turns null when the dialog is deleted. Closing may delete it, so the wait below
    // accepts both a null pointer and a dismissed dialog.
    QPointer<uikit::AlertView> alert = FeedbackView::showDialog(uploader);
    settleEvents();
    auto *form = qobject_cast<FeedbackView *>(alert->contentView());
    ASSERT_NE(form, nullptr);
    // A long limit, so that a slow machine does not turn the upload of several megabytes into a
    // failure.
    form->setAnswerTimeoutSeconds(600);
    fill(*form, 2);
    ASSERT_TRUE(solid(Qt::red).save(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(solid(Qt::blue, {200, 100}).save(dir.filePath(QStringLiteral("b.bmp"))));
    ASSERT_TRUE(form->imageAddView()->addImageFile(dir.filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(form->imageAddView()->addImageFile(dir.filePath(QStringLiteral("b.bmp"))));
    form->logBtn()->click();
    settleEvents();
    alert->confirmBtn()->click();
    ASSERT_TRUE(settleUntil([&] { return alert.isNull() || alert->isDismissed(); }));
    ASSERT_TRUE(settleUntil([&] { return toasts.messages.contains(L10n::feedbackSubmitSuccess.text()); }));
    // Brings the files up to date on disk before they are read, and they are read before the
    // logger is shut down.
    log::flush();
    const QString logDir = logs.path() + QLatin1Char('/');
    const QByteArray rotated1 = fileBytes(logDir + QStringLiteral("Pravelo.1.log"));
    const QByteArray rotated2 = fileBytes(logDir + QStringLiteral("Pravelo.2.log"));
    log::shutdown();
    // The standard settings are shared by the whole program, so the address of this test's peer is
    // taken out again.
    platform::UserDefaults::standard().remove(QString::fromLatin1(SiteLinks::kFeedbackURLKey));

    const QList<QJsonObject> forms = posts(SiteLinks::kFeedbackPath);
    ASSERT_EQ(forms.size(), 1);
    const QJsonObject sent = forms.first();
    EXPECT_TRUE(sent.value(QStringLiteral("contentType")).toString().startsWith(QStringLiteral("multipart/form-data; boundary=")));
    // The nine fields come first, then the pictures, then the logs, each group numbered from 0.
    // The pictures carry .jpg names although they were added as PNG and BMP.
    EXPECT_EQ(partNames(sent), (QStringList{"userId", "title", "suggestions", "contact", "model", "platform", "appVersion",
                                            "softName", "channel", "image0.jpg", "image1.jpg", "log0.log", "log1.log",
                                            "log2.log"}));
    const auto value = [&](const char *name) { return part(sent, QString::fromLatin1(name)).value(QStringLiteral("value")).toString(); };
    EXPECT_EQ(value("userId"), QStringLiteral("5b2e8d1f06c9a7e3b4f1820d6c3a9e75"));
    EXPECT_EQ(value("title"), QStringLiteral("User Feedback"));
    EXPECT_EQ(value("suggestions"), QStringLiteral("The picture froze."));
    EXPECT_EQ(value("contact"), QStringLiteral("user@example.org"));
    EXPECT_EQ(value("model"), FeedbackView::macModelIdentifier());
    EXPECT_EQ(value("platform"), QStringLiteral("Linux") + QSysInfo::prettyProductName());
    EXPECT_TRUE(value("appVersion").startsWith(QLatin1Char('v')));
    EXPECT_EQ(value("softName"), QStringLiteral("Pravelo"));
    // fill() chose position 2, which is saleChannel_3, sent with the two spaces of the button's
    // title.
    EXPECT_EQ(value("channel"), uikit::localized("saleChannel_3") + QStringLiteral("  "));
    for (const char *name : {"image0.jpg", "image1.jpg"}) {
        EXPECT_EQ(part(sent, QString::fromLatin1(name)).value(QStringLiteral("type")).toString(), QStringLiteral("image/jpeg"));
        EXPECT_EQ(part(sent, QString::fromLatin1(name)).value(QStringLiteral("name")).toString(), QStringLiteral("files"));
    }
    // BMP keeps the pixels exactly, so encoding the same blue picture again here has to give the
    // same bytes and the same hash.
    EXPECT_EQ(part(sent, QStringLiteral("image1.jpg")).value(QStringLiteral("sha256")).toString().toLatin1(),
              sha256Of(HttpManager::encodeJpeg(solid(Qt::blue, {200, 100}))));
    for (const char *name : {"log0.log", "log1.log", "log2.log"})
        EXPECT_EQ(part(sent, QString::fromLatin1(name)).value(QStringLiteral("type")).toString(),
                  QStringLiteral("application/octet-stream"));
    // Only the rotated files are compared by content. The current file may have grown since it was
    // sent, so its hash could differ.
    EXPECT_EQ(part(sent, QStringLiteral("log1.log")).value(QStringLiteral("sha256")).toString().toLatin1(), sha256Of(rotated1));
    EXPECT_EQ(part(sent, QStringLiteral("log2.log")).value(QStringLiteral("sha256")).toString().toLatin1(), sha256Of(rotated2));
    // Also rules out a comparison of two empty files, which fileBytes() would allow if a log could
    // not be read.
    EXPECT_GT(rotated1.size(), 512 * 1024);

    // Sharing turned off again on the same form: no log goes with the next submission.
    FeedbackView again(uploader);
    again.setServiceURL(QUrl(QString::fromStdString(peer.url("/again"))));
    fill(again);
    // Two clicks with the events settled in between, so that each counts as a change of its own:
    // on, then off.
    again.logBtn()->click();
    settleEvents();
    again.logBtn()->click();
    settleEvents();
    bool done = false;
    again.commitFeedback([&] { done = true; });
    ASSERT_TRUE(settleUntil([&] { return done; }));
    ASSERT_EQ(posts("/again").size(), 1);
    EXPECT_EQ(partNames(posts("/again").first()).filter(QStringLiteral(".log")), QStringList{});
}

// Calls the uploader directly, without a form. The middle one of three pictures cannot be encoded;
// it is to be left out, the numbering closes up, and the upload still succeeds.
TEST_F(FeedbackViewTest, PictureThatCannotBeEncodedLeavesNoGap)
{
    ASSERT_TRUE(startPeer());
    // JPEG cannot hold a picture wider than 65,535 pixels.
    const QList<QImage> pictures = {solid(Qt::red), QImage(70000, 2, QImage::Format_RGB32), solid(Qt::green)};
    EXPECT_TRUE(HttpManager::encodeJpeg(pictures.at(1)).isEmpty());
    std::optional<UploadResult> answer;
    // Counts the callbacks, since `answer` alone would not show that a second one had replaced the
    // first.
    int answers = 0;
    uploader.upload(QUrl(QString::fromStdString(peer.url("/pictures"))), pictures, {}, {{"title", "x"}}, {},
                                 [&](const UploadResult &result) {
                                     answer = result;
                                     ++answers;
                                 });
    ASSERT_TRUE(settleUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->ok) << answer->error.toStdString();
    const QJsonObject sent = posts("/pictures").value(0);
    EXPECT_EQ(partNames(sent), (QStringList{"title", "image0.jpg", "image1.jpg"}));
    // The hash shows that image1.jpg is the green picture, the third of the list, and not an empty
    // part in place of the second.
    EXPECT_EQ(part(sent, QStringLiteral("image1.jpg")).value(QStringLiteral("sha256")).toString().toLatin1(),
              sha256Of(HttpManager::encodeJpeg(solid(Qt::green))));
    // Gives a second callback the chance to arrive before the count is checked.
    settleEvents();
    EXPECT_EQ(answers, 1);
}

// One dialog for each kind of answer. A 200 and an empty 204 close it, while a 200 without a body,
// a 500 and a dropped connection leave it open so the user can send again.
TEST_F(FeedbackViewTest, AnswersDecideWhetherTheDialogCloses)
{
    ASSERT_TRUE(startPeer({{"/ok", "status", 200},
                           {"/no-content", "empty", 204},
                           {"/empty", "empty", 200},
                           {"/error", "status", 500},
                           {"/closed", "close", 0}}));
    struct Case {
        const char *path;
        bool closes;
    };
    for (const Case &c : {Case{"/ok", true}, Case{"/no-content", true}, Case{"/empty", false}, Case{"/error", false},
                          Case{"/closed", false}}) {
        SCOPED_TRACE(c.path);
        ToastRecorder toasts;
        QPointer<uikit::AlertView> alert = FeedbackView::showDialog(uploader);
        settleEvents();
        auto *form = qobject_cast<FeedbackView *>(alert->contentView());
        form->setServiceURL(QUrl(QString::fromStdString(peer.url(c.path))));
        form->setAnswerTimeoutSeconds(600); // only the answer decides here, however slow the machine
        fill(*form);
        alert->confirmBtn()->click();
        // The success is news (a toast); a failure an alert with what to do.
        ASSERT_TRUE(settleUntil([&] {
            return c.closes ? toasts.messages.contains(L10n::feedbackSubmitSuccess.text())
                            : toasts.alerts.contains(L10n::feedbackSubmitFailed.text());
        }));
        // Both pointer states count as closed, because the dialog may already have been deleted
        // when the toast is seen.
        EXPECT_EQ(alert.isNull() || alert->isDismissed(), c.closes);
        // Exactly one toast on success and none on failure, so a failed upload cannot show both
        // messages.
        EXPECT_EQ(toasts.messages, c.closes ? QStringList{L10n::feedbackSubmitSuccess.text()} : QStringList{});
        if (!c.closes) {
            EXPECT_EQ(toasts.alertMessages.last(), L10n::feedbackSubmitFailedTip.text());
            closeFailureAlerts(L10n::feedbackSubmitFailed.text());
            EXPECT_TRUE(alert->confirmBtn()->isEnabled()) << "the user may try again";
            // A failed upload leaves the dialog open, so it is closed by hand before the next case
            // opens its own.
            alert->dismiss();
            settleEvents();
        }
    }
}

// The peer holds its answer back until release(), so the form's wait of half a second always ends
// first. The form then reports a failure but keeps the request alive, and the late answer still
// counts as the success.
TEST_F(FeedbackViewTest, LateAnswerAfterTheWaitStillClosesTheDialog)
{
    ASSERT_TRUE(startPeer({{"/late", "hold", 0}}));
    ToastRecorder toasts;
    QPointer<uikit::AlertView> alert = FeedbackView::showDialog(uploader);
    settleEvents();
    auto *form = qobject_cast<FeedbackView *>(alert->contentView());
    form->setServiceURL(QUrl(QString::fromStdString(peer.url("/late"))));
    form->setAnswerTimeoutSeconds(0.5);
    fill(*form);
    // No event runs between these lines, so the wait cannot have ended yet.
    alert->confirmBtn()->click();
    EXPECT_FALSE(alert->confirmBtn()->isEnabled()) << "no second submission while one runs";
    // Tries twice more while the first submission runs. The click meets a disabled button, and the
    // direct call goes past the button, so the form has to refuse it by itself.
    alert->confirmBtn()->click();
    form->commitFeedback([] {});

    ASSERT_TRUE(settleUntil([&] { return toasts.alerts.contains(L10n::feedbackSubmitFailed.text()); }));
    closeFailureAlerts(L10n::feedbackSubmitFailed.text());
    EXPECT_FALSE(alert->isDismissed());
    EXPECT_TRUE(alert->confirmBtn()->isEnabled());
    // The failure alert can come before the request has fully reached the peer, so the request is
    // waited for before the answer is released.
    ASSERT_TRUE(settleUntil([&] { return posts("/late").size() == 1; }));

    peer.release();
    ASSERT_TRUE(settleUntil([&] { return toasts.messages.contains(L10n::feedbackSubmitSuccess.text()); }));
    EXPECT_TRUE(alert.isNull() || alert->isDismissed());
    // Two clicks and one direct call came to a single request, and the late success did not send
    // another.
    EXPECT_EQ(posts("/late").size(), 1) << "one request for all the clicks";
}
