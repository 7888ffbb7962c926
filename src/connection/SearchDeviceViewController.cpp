/*
 * Runs a time-limited camera search and hands over to the list of found cameras. The constructor
 * prepares the list screen and its dialog unseen, then starts searching. A found camera stops the
 * limit and brings up the list; otherwise the limit ends the search and offers another round.
 * Closing the list dialog calls block, which showSearchDialog() sets to dismiss the search dialog.
 * The list also receives a callback that opens a fresh search with the same options.
 */
#include "connection/SearchDeviceViewController.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

#include "connection/ConnectionLooks.h"
#include "devices/QVDiscoverService.h"
#include "devices/StudioSettings.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::connection {

using namespace pravelo::devices;
using namespace pravelo::uikit;

namespace {

constexpr double kSpinSecondsPerTurn = 2.0;
constexpr int kPictureSize = 240;
constexpr int kBottomHeight = 130;
constexpr const char *kLinkColor = "#41A2E3"; // the link colour of the dark interface

} // namespace

SearchScreenOptions SearchScreenOptions::studio(devices::StudioSettings &settings, devices::DeviceServices &devices)
{
    SearchScreenOptions options;
    options.discover = DiscoverOptions::studio(settings, devices);
    // The address is read once, here; searches reopened from the list reuse these options and so
    // keep it even when the setting changes.
    options.faqPage = SearchDeviceViewController::faqURL(settings.store());
    return options;
}

// discover_ is taken from options_ after the argument has been moved into it, so options_ has to
// be the earlier declared member.
SearchDeviceViewController::SearchDeviceViewController(Options options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)), discover_(options_.discover.wifi.discoverService)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SearchDeviceViewController::limitReached);
    buildView();
    // This connects the found notification, so it has to come before beginSearch(), or a report
    // could precede the connection.
    prepareDiscoverDialog();
    beginSearch();
}

SearchDeviceViewController::~SearchDeviceViewController()
{
    // deviceFound() stops only the limit, not the search, so the search is ended here and the
    // found list emptied. The service may already be gone, hence the check.
    if (QVDiscoverService *discover = discover_.data()) {
        discover->stopSearch();
        discover->clear();
    }
    // A list screen that was never shown is still ours.
    if (discoverDialog_ && !discoverDialog_->isVisible() && !handedOver_)
        delete discoverDialog_.data();
    // A screen that has a parent is deleted by that parent; deleting only a parentless one avoids
    // a double delete.
    if (discoverScreen_ && !discoverScreen_->parent())
        delete discoverScreen_.data();
}

void SearchDeviceViewController::buildView()
{
    setFixedSize(kWidth, kHeight);
    titleLabel_ = displayLabel(this, 20, Qt::white, L10n::connectSearchDeviceTitle.text());
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setGeometry(0, 16, kWidth, 28);
    // The hint runs to two lines in some languages: it wraps between the title and the picture.
    messsageLabel_ = new QLabel(L10n::connectSearchDeviceTopTip.text(), this);
    messsageLabel_->setFont(systemFont(14));
    QPalette hint = messsageLabel_->palette();
    hint.setColor(QPalette::WindowText, greyOf(160));
    messsageLabel_->setPalette(hint);
    messsageLabel_->setAlignment(Qt::AlignCenter);
    messsageLabel_->setWordWrap(true);
    messsageLabel_->setGeometry(24, 46, kWidth - 48, 46);
    searchImageView_ = new SpinningIconView(appImage(QStringLiteral("home_device_scan")), this);
    searchImageView_->setGeometry((kWidth - kPictureSize) / 2, 96, kPictureSize, kPictureSize);
    tipsLabel_ = displayLabel(this, 12, greyOf(115), L10n::connectSearchDeviceBottonTip.text());
    tipsLabel_->setAlignment(Qt::AlignCenter);
    tipsLabel_->setGeometry(0, 96 + kPictureSize + 24, kWidth, 18);

    bottomView_ = new QWidget(this);
    bottomView_->setGeometry(0, kHeight - kBottomHeight, kWidth, kBottomHeight);
    bottomView_->hide();
    searchAgainButton_ = new RectButton({}, bottomView_);
    searchAgainButton_->setGeometry((kWidth - 358) / 2, 16, 358, 48);
    searchAgainButton_->layerBackground = primaryButtonPattern();
    searchAgainButton_->layerCornerRadius = 24;
    setButtonTitle(searchAgainButton_, L10n::connectSearchAgain.text(), 16, Qt::white);
    connect(searchAgainButton_, &RectButton::clicked, this, &SearchDeviceViewController::searchAgain);

    const QString notFound = L10n::connectNoFoundTovanDevice.text();
    const QString learnMore = L10n::connectLearnMore.text();
    // The text's own width (fractions rounded up) and the field's side margins.
    const auto widthOf = [](const QString &text) {
        // Rounding up matters: 100.2 becomes 101, while cutting to 100 could clip the last letter.
        return static_cast<int>(std::ceil(QFontMetricsF(systemFont(12)).horizontalAdvance(text)));
    };
    const int resultWidth = widthOf(notFound) + 6;
    const int linkWidth = widthOf(learnMore) + 8;
    // Centres the two texts and the 10 between them as one group. When translations are wider than
    // the screen the difference turns negative, and the group starts at 0 so that its beginning
    // stays readable.
    const int left = std::max(0, (kWidth - resultWidth - 10 - linkWidth) / 2);
    resultLabel_ = displayLabel(bottomView_, 12, greyOf(160), notFound);
    resultLabel_->setGeometry(left, 16 + 48 + 24, resultWidth, 18);
    faqButton_ = new RectButton({}, bottomView_);
    QFont linkFont = systemFont(12);
    linkFont.setUnderline(true);
    setButtonTitle(faqButton_, learnMore, 12, QColor(kLinkColor));
    faqButton_->setFont(linkFont);
    faqButton_->setGeometry(resultLabel_->geometry().right() + 10, resultLabel_->y(), linkWidth, 18);
    // The handler keeps its own copy of the address, so the link target is fixed once the view is
    // built.
    const QUrl faq = options_.faqPage.isEmpty() ? QUrl(QString::fromLatin1(kDefaultFaqURL)) : options_.faqPage;
    connect(faqButton_, &RectButton::clicked, this, [faq] { QDesktopServices::openUrl(faq); });
}

QUrl SearchDeviceViewController::faqURL(const platform::UserDefaults &store)
{
    // Strict parsing makes malformed text an invalid address instead of repairing it, so it ends
    // in the default. An address without a scheme ends there too.
    const QUrl stored(store.stringValue(QString::fromLatin1(kFaqURLKey)), QUrl::StrictMode);
    // Only a secure web address is handed to the browser.
    if (stored.isValid() && stored.scheme() == QStringLiteral("https") && !stored.host().isEmpty())
        return stored;
    return QUrl(QString::fromLatin1(kDefaultFaqURL));
}

void SearchDeviceViewController::prepareDiscoverDialog()
{
    auto *dialog = new AlertView();
    DiscoverOptions discover = options_.discover;
    // The callback captures a copy of the options, not this screen, which may be gone when it
    // runs. It is set on the local list options only, so the captured copy does not hold an
    // earlier callback and nothing nests deeper with each new search.
    const SearchScreenOptions again = options_;
    discover.openSearchDialog = [again] { showSearchDialog(again); };
    auto *screen = new DiscoverViewController(discover);
    screen->superView = dialog;
    discoverDialog_ = dialog;
    discoverScreen_ = screen;
    const QPointer<SearchDeviceViewController> self(this);
    const QPointer<DiscoverViewController> weakScreen(screen);
    // The dialog and the two screens can end in different orders, so the handler holds guarded
    // pointers and does only what is still possible. Through block it also dismisses the search
    // dialog, which was merely hidden at the handover.
    dialog->closeHandler = [self, weakScreen] {
        if (weakScreen)
            weakScreen->superView = nullptr;
        if (self && self->block)
            self->block();
    };
    if (QVDiscoverService *service = discover_.data())
        connect(service, &QVDiscoverService::deviceFoundNotification, this, &SearchDeviceViewController::deviceFound);
}

void SearchDeviceViewController::deviceFound()
{
    QVDiscoverService *service = discover_.data();
    // A notice with nothing in the list changes nothing; the limit keeps running.
    if (!service || service->discoverDevices().isEmpty())
        return;
    timer_.stop();
    // The list is handed over once: later cameras find the flag set and do not show the dialog
    // again. While superView is not set the flag stays false, so a later notice can still do it.
    if (!handedOver_ && superView && discoverDialog_ && discoverScreen_) {
        handedOver_ = true;
        if (QWidget *window = superView->backWindow())
            window->hide();
        discoverDialog_->showController(L10n::connectDevice.text(), QString(), discoverScreen_,
                                        AlertViewTitleType::closeButtonTitle, AlertViewButtonType::noButton);
    }
    // Hidden, not dismissed: the list dialog's close handler still needs this screen to reach
    // block.
    if (superView)
        superView->hide();
}

void SearchDeviceViewController::beginSearch()
{
    searchImageView_->startRotationAnimation(kSpinSecondsPerTurn);
    messsageLabel_->setText(L10n::connectSearchDeviceTopTip.text());
    if (QVDiscoverService *service = discover_.data())
        service->startSearch();
    timer_.start(options_.searchLimit); // a running limit is replaced
}

void SearchDeviceViewController::searchAgain()
{
    PV_LOG_INFO("Begin search again ...");
    beginSearch();
}

// Runs only when no found camera has stopped the timer first. The notification stays connected, so
// a report that still arrives afterwards opens the list all the same.
void SearchDeviceViewController::limitReached()
{
    if (QVDiscoverService *service = discover_.data())
        service->stopSearch();
    searchImageView_->stopRotationAnimation();
    bottomView_->show();
    messsageLabel_->setText(L10n::connectNoFoundTovanDevice.text());
}

SearchDeviceViewController *showSearchDialog(SearchScreenOptions options)
{
    auto *dialog = new AlertView();
    dialog->autoRemove = false;
    auto *screen = new SearchDeviceViewController(std::move(options));
    // Has to be set before a camera is reported, because deviceFound() opens the list only when it
    // knows this dialog.
    screen->superView = dialog;
    const QPointer<SearchDeviceViewController> weakScreen(screen);
    const QPointer<AlertView> weakDialog(dialog);
    // superView is cleared before dismiss(), so a notice arriving during the closing neither opens
    // the list nor touches the dialog.
    screen->block = [weakScreen, weakDialog] {
        if (weakScreen)
            weakScreen->superView = nullptr;
        if (weakDialog)
            weakDialog->dismiss();
    };
    dialog->showController(L10n::connectDevice.text(), QString(), screen, AlertViewTitleType::closeButtonTitle,
                           AlertViewButtonType::noButton);
    return screen;
}

} // namespace pravelo::connection
