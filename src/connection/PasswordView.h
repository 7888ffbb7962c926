#pragma once
// The small panel that asks for a network name, a password or both, and then waits while its
// owner tries them. It checks nothing, talks to no camera and never closes itself: Join and
// Cancel are reported through `completeBlock`; the owner closes the dialog on success or cancel,
// or hands an error text back with showError(), shown under the fields until the next Join.
//
// States: idle (creation) -> busy (Join, from any state; the icon spins) -> failed (showError);
// Cancel and edits change no state. Texts are taken in the language of the moment it is built.
// It never logs what was typed. Main thread only.

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pravelo::uikit {
class LayerView;
class PasswordTextField;
class RectButton;
class RectTextField;
class SpinningIconView;
} // namespace pravelo::uikit

namespace pravelo::connection {

// What the panel asks for.
enum class PasswordInputStyle {
    accountPassword = 0, // network name, then password
    account = 1,         // network name
    password = 2,        // password
};

class PasswordView : public QWidget {
    Q_OBJECT
public:
    // (network name, password, style, confirmed). Join gives both texts, empty for a row the
    // style hides; Cancel gives neither.
    using CompleteBlock = std::function<void(const std::optional<QString> &networkName,
                                             const std::optional<QString> &password, PasswordInputStyle style,
                                             bool confirmed)>;

    // The password field's cap in characters: enough for a camera's access password. A Wi-Fi
    // passphrase may be 63 characters or 64 hex digits, so an owner asking for one raises the
    // cap of secureTextField() to kWiFiPasswordMaxLength.
    static constexpr int kDefaultPasswordMaxLength = 40;
    static constexpr int kWiFiPasswordMaxLength = 64;
    // A Wi-Fi name is at most 32 bytes of UTF-8 (its length travels in one byte of the join record).
    static constexpr int kNetworkNameMaxBytes = 32;
    static constexpr double kSpinSecondsPerTurn = 2.0;

    static constexpr const char *fieldRowColor = "#070E13";
    static constexpr const char *fieldBorderColor = "#3BABF5";
    static constexpr const char *placeholderColor = "#737373";
    static constexpr const char *busyTextColor = "#41A2E3";
    static constexpr const char *errorTextColor = "#FF5866";

    explicit PasswordView(PasswordInputStyle inputStyle, QWidget *parent = nullptr);
    ~PasswordView() override;

    // 347 x 260 with both rows, 347 x 200 with one.
    static QSize panelSize(PasswordInputStyle style);

    PasswordInputStyle inputStyle() const { return inputStyle_; }
    CompleteBlock completeBlock;

    // Ends the busy state and shows `text` in the error row.
    void showError(const QString &text);

    bool isBusy() const;

    uikit::LayerView *accountView() const { return accountView_; }
    uikit::LayerView *passwordView() const { return passwordView_; }
    QWidget *linkView() const { return linkView_; }
    QWidget *errorView() const { return errorView_; }
    uikit::RectTextField *accountTextField() const { return accountTextField_; }
    uikit::PasswordTextField *secureTextField() const { return secureTextField_; }
    uikit::RectTextField *errorLabel() const { return errorLabel_; }
    uikit::SpinningIconView *linkIcon() const { return linkIcon_; }
    uikit::RectButton *cancelButton() const { return cancelButton_; }
    uikit::RectButton *joinButton() const { return joinButton_; }

private:
    uikit::LayerView *makeFieldRow();
    // A status row (busy or error): an icon at the left and a 12-point text beside it.
    QWidget *makeStatusRow(QWidget *icon, uikit::RectTextField *text);
    void layoutRows();
    void join();
    void cancel();
    void showConnecting();

    PasswordInputStyle inputStyle_;
    QWidget *errorView_ = nullptr;
    QWidget *linkView_ = nullptr;
    uikit::LayerView *accountView_ = nullptr;
    uikit::LayerView *passwordView_ = nullptr;
    uikit::RectTextField *accountTextField_ = nullptr;
    uikit::PasswordTextField *secureTextField_ = nullptr;
    uikit::RectTextField *errorLabel_ = nullptr;
    uikit::SpinningIconView *linkIcon_ = nullptr;
    uikit::RectButton *cancelButton_ = nullptr;
    uikit::RectButton *joinButton_ = nullptr;
};

} // namespace pravelo::connection
