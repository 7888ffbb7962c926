// The sign-in page's browser engine: QtWebEngine behind the SignInBrowser interface, built as a
// module that the studio loads the first time a sign-in page opens. It links Qt only; whatever
// the studio decides (the callback, the time-out, the messages) stays in the studio.

#include "live/SignInBrowser.h"

#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

namespace {

using pravelo::live::SignInBrowser;

// A page that asks about every navigation, of every frame.
class LoginPage : public QWebEnginePage {
public:
    LoginPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> decide, QObject *parent)
        : QWebEnginePage(profile, parent), decide_(std::move(decide))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return decide_(url); }

private:
    std::function<bool(const QUrl &)> decide_;
};

class EngineBrowser final : public QWidget, public SignInBrowser {
public:
    EngineBrowser(QWidget *parent, const Events &events)
        : QWidget(parent), events_(events),
          // A profile without a storage name is off the record: no cookies or cache reach the disk.
          profile_(new QWebEngineProfile(this)), view_(new QWebEngineView(this))
    {
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        auto *page = new LoginPage(
            profile_, [this](const QUrl &url) { return events_.acceptNavigation && events_.acceptNavigation(url); },
            this);
        view_->setPage(page);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        // Left unaccepted, the certificate is refused: the system's trusted certificates decide.
        connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
            if (events_.certificateRefused)
                events_.certificateRefused(error.description());
        });
        connect(page, &QWebEnginePage::loadStarted, this, [this] {
            if (events_.loadStarted)
                events_.loadStarted();
        });
        connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (events_.loadFinished)
                events_.loadFinished(ok);
        });
    }

    ~EngineBrowser() override
    {
        // Whoever listened may be going too: nothing is told from here on. The page belongs to
        // the profile's lifetime: it goes first.
        events_ = {};
        delete view_->page();
    }

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override { view_->load(url); }
    void stop() override { view_->stop(); }

private:
    Events events_;
    QWebEngineProfile *profile_;
    QWebEngineView *view_;
};

} // namespace

extern "C" Q_DECL_EXPORT SignInBrowser *pravelo_sign_in_browser_v1(QWidget *parent, const SignInBrowser::Events &events)
{
    return new EngineBrowser(parent, events);
}
