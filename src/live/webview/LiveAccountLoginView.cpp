#include "live/webview/LiveAccountLoginView.h"

#include "platform/Log.h"
#include "uikit/MacroColor.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace pravelo::live {

namespace {

// A page that asks its view about every navigation, of every frame.
class LoginPage : public QWebEnginePage {
public:
    LoginPage(QWebEngineProfile *profile, LiveAccountLoginView *view) : QWebEnginePage(profile, view), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return view_ ? view_->acceptNavigation(url) : false;
    }

private:
    QPointer<LiveAccountLoginView> view_;
};

} // namespace

LiveAccountLoginView::LiveAccountLoginView(QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent),
      // A profile without a storage name is off the record: no cookies or cache reach the disk.
      profile_(new QWebEngineProfile(this)), webView_(new QWebEngineView(this)), loadTimer_(new QTimer(this))
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0D2534"));
    setPalette(palette);

    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto *page = new LoginPage(profile_, this);
    webView_->setPage(page);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView_);

    loadTimer_->setSingleShot(true);
    connect(loadTimer_, &QTimer::timeout, this, [this] {
        PV_LOG_ERROR("sign-in page of {}: no answer within the time-out", request_.type.toStdString());
        finish({std::nullopt, QStringLiteral("the sign-in page did not load in time")});
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (!ended_)
            loadTimer_->start(loadTimeout_);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loadTimer_->stop();
        if (!ok && !ended_) {
            PV_LOG_ERROR("sign-in page of {} failed to load", request_.type.toStdString());
            finish({std::nullopt, QStringLiteral("the sign-in page failed to load")});
        }
    });
}

LiveAccountLoginView::~LiveAccountLoginView()
{
    // The page belongs to the profile's lifetime: it goes first.
    delete webView_->page();
}

void LiveAccountLoginView::load(const SignInRequest &request)
{
    request_ = request;
    ended_ = false;
    loadTimer_->start(loadTimeout_);
    webView_->load(request.authorizeUrl);
}

bool LiveAccountLoginView::acceptNavigation(const QUrl &url)
{
    if (ended_)
        return false;
    const RedirectMatch match = matchRedirect(url, request_.expectedCallback, request_.expectedState);
    switch (match.kind) {
    case RedirectMatch::Kind::Other:
        return true;
    case RedirectMatch::Kind::Code:
        finish({url, QString()});
        return false;
    case RedirectMatch::Kind::Refused:
        PV_LOG_ERROR("sign-in of {}: callback refused: {}", request_.type.toStdString(), match.reason.toStdString());
        finish({std::nullopt, match.reason});
        return false;
    }
    return false;
}

void LiveAccountLoginView::finish(SignInResult result)
{
    if (ended_)
        return;
    ended_ = true;
    loadTimer_->stop();
    // Later: the handler closes the window that owns this view and its page, which must not go
    // while the engine is still inside a navigation decision.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (completionHandler)
            completionHandler(result);
    });
}

} // namespace pravelo::live
