#include "live/webview/LiveAccountLoginView.h"

#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineCertificateError>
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
      profile_(new QWebEngineProfile(this)), webView_(new QWebEngineView(this)), loadTimer_(new QTimer(this)),
      errorLabel_(new QLabel(this))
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
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setContentsMargins(40, 0, 40, 0);
    errorLabel_->setStyleSheet(QStringLiteral("color:#FFFFFF; font-size:14px;"));
    errorLabel_->hide();
    layout->addWidget(errorLabel_);

    loadTimer_->setSingleShot(true);
    connect(loadTimer_, &QTimer::timeout, this, [this] {
        PV_LOG_ERROR("sign-in page of {}: no answer within the time-out", request_.type.toStdString());
        showLoadError("liveFailSignInPageTimeout");
    });
    // Left unaccepted, the certificate is refused: the system's trusted certificates decide.
    connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        PV_LOG_ERROR("sign-in page of {}: certificate refused ({})", request_.type.toStdString(),
                     error.description().toStdString());
        certificateRefused_ = true;
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        if (!ended_)
            loadTimer_->start(loadTimeout_);
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        loadTimer_->stop();
        if (!ok && !ended_) {
            PV_LOG_ERROR("sign-in page of {} failed to load", request_.type.toStdString());
            showLoadError(certificateRefused_ ? "liveFailCertificate" : "liveFailNetwork");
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
    certificateRefused_ = false;
    errorLabel_->hide();
    webView_->show();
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

void LiveAccountLoginView::showLoadError(const char *causeKey)
{
    ended_ = true; // nothing the hidden page does counts any more; closing the window ends it
    loadTimer_->stop();
    webView_->stop();
    webView_->hide();
    errorLabel_->setText(request_.type + QStringLiteral("\n\n") + uikit::localized(causeKey) + QLatin1Char('\n') +
                         uikit::localized("liveActionRetry"));
    errorLabel_->show();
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
