#pragma once
// The live settings of one Facebook target, edited in memory: FacebookPersonSettingView for the
// user's timeline (title, privacy, embedding) and FacebookPageSettingView for a page (title,
// minimum age, countries, embedding). Both are FacebookSettingView panels (442 x 500) with the
// titled text input FacebookSettingInputView on top and rows under it; the opener shows one in a
// dialog (FacebookUserChoseView::showSettings) whose Save calls saveSetting and whose Reset calls
// resetSetting. A panel never stores anything: the record reaches the settings file with the
// next store of the Facebook record.
//
// Threads: GUI thread only.

#include "live/LivePlatformChoseInfo.h"
#include "uikit/BaseView.h"
#include "uikit/LayerView.h"

#include <QStringList>

#include <vector>

class QLabel;
class QLineEdit;

namespace pravelo::uikit {
class AlertView;
class CustomButton;
class PopoverView;
class SettingLanternCell;
}

namespace pravelo::live {

// The diagonal gradient behind the input and the rows ("#072734" to "#071B24").
QBrush facebookSettingGradient();

// The text the live video gets as its title: a label over a rounded input of any length.
class FacebookSettingInputView : public uikit::LayerView {
    Q_OBJECT
public:
    explicit FacebookSettingInputView(QWidget *parent = nullptr);

    QLabel *titleLabel() const { return titleLabel_; }
    QLineEdit *contentInputTF() const { return contentInputTF_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *titleLabel_;
    uikit::LayerView *contentBack_;
    QLineEdit *contentInputTF_;
};

class FacebookSettingView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 442;
    static constexpr int kHeight = 500;

    // Holds the record and shows its values.
    virtual void setModel(const LivePlatformChoseInfoPtr &record);
    // Writes what is shown into the held record; nothing without one.
    virtual void saveSetting();
    // Shows the defaults; the record is not touched.
    virtual void resetSetting();

    const LivePlatformChoseInfoPtr &choseModel() const { return choseModel_; }
    FacebookSettingInputView *contentInput() const { return contentInput_; }
    uikit::SettingLanternCell *insertCell() const { return insertCell_; }

protected:
    explicit FacebookSettingView(QWidget *parent);
    // A row of the panel's look at `top`, 376 x 64: only its right button reacts.
    uikit::SettingLanternCell *addRow(const char *titleKey, int top);
    uikit::SettingLanternCell *addRow(uikit::SettingLanternCell *row, int top);
    // Places the embedding switch's row `top` and wires its switch.
    void addSwitchRow(int top);
    // A drop-down button on `row` showing `title`: the arrow right of the title.
    static void makeMenuButton(uikit::SettingLanternCell *row, const QString &title);
    static void setButtonTitle(uikit::SettingLanternCell *row, const QString &title);
    // The menu of `titles` under `row`'s button; a choice shows on the button.
    uikit::PopoverView *showMenu(uikit::SettingLanternCell *row, const QStringList &titles);

    LivePlatformChoseInfoPtr choseModel_;

private:
    void setSwitch(bool on);

    FacebookSettingInputView *contentInput_;
    uikit::SettingLanternCell *insertCell_ = nullptr;
};

class FacebookPersonSettingView : public FacebookSettingView {
    Q_OBJECT
public:
    // Stored privacy values, and the keys of their labels, position by position.
    static const QStringList &titleKeys();
    static const std::vector<const char *> &titleValueKeys();

    explicit FacebookPersonSettingView(QWidget *parent = nullptr);

    // A stored value other than the three shows as "facebookPublic".
    void setModel(const LivePlatformChoseInfoPtr &record) override;
    void saveSetting() override;
    void resetSetting() override;

    uikit::SettingLanternCell *privateCell() const { return privateCell_; }
    uikit::PopoverView *showPrivacyMenu();

private:
    QStringList titleValues_;
    uikit::SettingLanternCell *privateCell_;
};

class FacebookPageSettingView : public FacebookSettingView {
    Q_OBJECT
public:
    static const QStringList &ages();

    explicit FacebookPageSettingView(QWidget *parent = nullptr);

    // An age outside the five offered shows as stored and is kept unless another is chosen.
    void setModel(const LivePlatformChoseInfoPtr &record) override;
    // Also empties the record's countries after a Reset that no country choice followed, so what
    // is saved is what is shown.
    void saveSetting() override;
    void resetSetting() override;

    uikit::SettingLanternCell *ageCell() const { return ageCell_; }
    uikit::SettingLanternCell *countryCell() const { return countryCell_; }
    // The full region text (the button may show it shortened).
    QString regionText() const { return regionText_; }

    uikit::PopoverView *showAgeMenu();
    // The country chooser in a second dialog; its confirmed choice goes into the record at once.
    uikit::AlertView *showCountryChooser();

private:
    void showRegion(const std::vector<FacebookCountryInfo> &countries);
    void placeRegionButton();

    uikit::SettingLanternCell *ageCell_;
    uikit::SettingLanternCell *countryCell_;
    QString regionText_;
    bool countriesReset_ = false;
};

} // namespace pravelo::live
