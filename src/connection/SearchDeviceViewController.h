#pragma once
// The screen every search for cameras starts from (440 x 552): it starts the studio's only search
// (QVDiscoverService, LAN and USB), spins its picture and gives the search a limit (60 s). At the
// first found-device tick with a camera it hands over: its dialog is hidden and the list of found
// cameras (DiscoverViewController) opens in a dialog of its own, whose closing closes this one.
// At the limit without a find the search stops and the not-found panel offers to search again and
// the FAQ page (a setting, "faqURL"). When the screen goes, the search stops and the discovery
// list is emptied. Main thread only.
//
// showSearchDialog() is how the rest of the studio opens it (the camera list's add button, and
// the list of found cameras when it has become empty).

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>

#include "connection/DiscoverViewController.h"
#include "devices/QVDiscoverService.h"
#include "uikit/AlertView.h"

class QLabel;

namespace pravelo::devices {
class QVDiscoverService;
}

namespace pravelo::platform {
class UserDefaults;
}

namespace pravelo::uikit {
class AlertView;
class RectButton;
class RectTextField;
class SpinningIconView;
} // namespace pravelo::uikit

namespace pravelo::connection {

struct SearchScreenOptions {
    DiscoverOptions discover;                    // services and options of the list screens
    std::chrono::milliseconds searchLimit{60000};
    QUrl faqPage; // the maker's FAQ page; the default one when empty

    static SearchScreenOptions studio(devices::StudioSettings &settings, devices::DeviceServices &devices);
};

class SearchDeviceViewController : public QWidget {
    Q_OBJECT
public:
    using Options = SearchScreenOptions;
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 552;
    static constexpr const char *kFaqURLKey = "faqURL";
    static constexpr const char *kDefaultFaqURL = "https://www.tovan.example/pages/pravelo-faq-en";

    // Builds the screen, prepares the hand-over and starts searching.
    explicit SearchDeviceViewController(Options options, QWidget *parent = nullptr);
    ~SearchDeviceViewController() override;

    // The dialog that shows the screen, and what closes it (set by the opener).
    QPointer<uikit::AlertView> superView;
    std::function<void()> block;

    void beginSearch();
    // "connectSearchAgain".
    void searchAgain();
    // The maker's FAQ page: the https address stored in `store`, else the default.
    static QUrl faqURL(const platform::UserDefaults &store);

    bool isLimitRunning() const { return timer_.isActive(); }
    bool isHandedOver() const { return handedOver_; }
    QWidget *bottomView() const { return bottomView_; }
    QLabel *messsageLabel() const { return messsageLabel_; }
    uikit::SpinningIconView *searchImageView() const { return searchImageView_; }
    uikit::RectButton *searchAgainButton() const { return searchAgainButton_; }
    uikit::RectButton *faqButton() const { return faqButton_; }
    DiscoverViewController *discoverScreen() const { return discoverScreen_; }
    uikit::AlertView *discoverDialog() const { return discoverDialog_; }

private:
    void buildView();
    void prepareDiscoverDialog();
    void deviceFound();
    void limitReached();

    Options options_;
    QPointer<devices::QVDiscoverService> discover_; // the service may go first at the end
    QTimer timer_;
    bool handedOver_ = false;
    QPointer<uikit::AlertView> discoverDialog_;
    QPointer<DiscoverViewController> discoverScreen_;

    QWidget *bottomView_ = nullptr;
    uikit::RectTextField *titleLabel_ = nullptr;
    QLabel *messsageLabel_ = nullptr;
    uikit::RectTextField *tipsLabel_ = nullptr;
    uikit::RectTextField *resultLabel_ = nullptr;
    uikit::SpinningIconView *searchImageView_ = nullptr;
    uikit::RectButton *searchAgainButton_ = nullptr;
    uikit::RectButton *faqButton_ = nullptr;
};

// Opens the search screen in a new dialog ("connectDevice", close button, no buttons) and
// returns it.
SearchDeviceViewController *showSearchDialog(SearchScreenOptions options);

} // namespace pravelo::connection
