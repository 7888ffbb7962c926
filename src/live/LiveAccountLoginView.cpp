/*
 * Runs a sign-in attempt in an embedded browser and turns it into a SignInResult. The browser's
 * events feed two paths: navigations go through acceptNavigation, which ends the attempt in
 * finish, while load events drive the timer and can end it in showLoadError. Both endings set
 * ended_, after which navigations are refused and late load events change nothing on screen, until
 * load starts a new attempt. Only finish leads to completionHandler.
 */
#include "live/LiveAccountLoginView.h"

#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace pravelo::live {

LiveAccountLoginView::LiveAccountLoginView(SignInBrowserFactory browserFactory, QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent), loadTimer_(new QTimer(this)), errorLabel_(new QLabel(this))
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0D2534"));
    setPalette(palette);

    SignInBrowser::Events events;
    events.acceptNavigation = [this](const QUrl &url) { return acceptNavigation(url); };
    events.certificateRefused = [this](const QString &description) {
        PV_LOG_ERROR("sign-in page of {}: certificate refused ({})", request_.type.toStdString(),
                     description.toStdString());
        // Kept until the next load, since the failure itself arrives separately in loadFinished,
        // which picks its message by this flag.
        certificateRefused_ = true;
    };
    events.loadStarted = [this] {
        if (!ended_)
            loadTimer_->start(loadTimeout_);
    };
    events.loadFinished = [this](bool ok) {
        loadTimer_->stop();
        // A failure reported after the attempt has ended, for instance because its callback was
        // cancelled, must not cover the result with an error.
        if (!ok && !ended_) {
            PV_LOG_ERROR("sign-in page of {} failed to load", request_.type.toStdString());
            showLoadError(certificateRefused_ ? "liveFailCertificate" : "liveFailNetwork");
        }
    };
    browser_ = browserFactory(this, events);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_->widget());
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
}

LiveAccountLoginView::~LiveAccountLoginView()
{
    // The browser goes while this view is whole: its last events still find what they touch.
    delete browser_->widget();
}

void LiveAccountLoginView::load(const SignInRequest &request)
{
    request_ = request;
    ended_ = false;
    certificateRefused_ = false;
    errorLabel_->hide();
    browser_->widget()->show();
    // The time-out runs from here, so it also covers a browser that never reports loadStarted; a
    // loadStarted then begins the full time again.
    loadTimer_->start(loadTimeout_);
    browser_->load(request.authorizeUrl);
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
    // Reached only by a kind outside the cases above; such a navigation is cancelled.
    return false;
}

void LiveAccountLoginView::showLoadError(const char *causeKey)
{
    ended_ = true; // nothing the hidden page does counts any more; closing the window ends it
    loadTimer_->stop();
    // ended_ is already set here, so a failed load reported because of the stop does not lead back
    // into this method.
    browser_->stop();
    browser_->widget()->hide();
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
        // The timer has this view as its context, so the call is dropped if the view is destroyed
        // first.
        if (completionHandler)
            completionHandler(result);
    });
}

} // namespace pravelo::live
