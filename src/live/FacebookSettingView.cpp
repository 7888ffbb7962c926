/*
 * Builds the Facebook settings forms: a shared base with a text panel and an on/off row, and two
 * variants that add a privacy row, or an age row and a region row. setModel copies a record into
 * the widgets, the user edits the widgets, and saveSetting copies them back into the same record;
 * resetSetting touches the widgets alone. The region is the exception, since the chooser writes
 * its countries into the record at once. Both variants must call addSwitchRow in their
 * constructors, because the base's load, save and reset all reach through insertCell_.
 */
#include "live/FacebookSettingView.h"

#include "live/FacebookCountryChoice.h"
#include "live/FacebookCountryChoseView.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewExtensions.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace pravelo::live {

namespace {

constexpr int kSettingSide = 30;
constexpr int kRowWidth = 376;
constexpr int kRowHeight = 64;
// The text panel covers 30 to 132 (top 30, height 102), so 140 leaves the same 8 pixels as
// kRowGap.
constexpr int kFirstRowTop = 140;
constexpr int kRowGap = 8;
constexpr int kMenuItemWidth = 100;
constexpr int kRegionButtonMaxWidth = 200;
constexpr int kRowButtonRight = 22;
constexpr int kRowButtonHeight = 32;

// Top of a row counted from 0: rows 0, 1 and 2 start at 140, 212 and 284.
int rowTop(int index) { return kFirstRowTop + index * (kRowHeight + kRowGap); }

// A row whose owner places the right button itself, after the row's own layout.
class OwnLayoutRow : public uikit::SettingLanternCell {
public:
    OwnLayoutRow(const QString &title, std::function<void()> place)
        : SettingLanternCell(title, QString()), place_(std::move(place))
    {
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base must go first: its layout positions the right button too, and would override
        // what place_ has set.
        SettingLanternCell::resizeEvent(event);
        if (place_)
            place_();
    }

private:
    std::function<void()> place_;
};

} // namespace

QBrush facebookSettingGradient()
{
    // Diagonal from the bottom-left corner, as the panels' layers draw it.
    QLinearGradient gradient(0.0, 1.0, 1.0, 0.0);
    // Object mode reads the coordinates as fractions of the painted shape, so one brush fits
    // panels of any size. As y grows downwards, (0, 1) is the bottom-left corner and (1, 0) the
    // top-right.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, uikit::colorFromHexString("#072734"));
    gradient.setColorAt(1.0, uikit::colorFromHexString("#071B24"));
    return QBrush(gradient);
}

FacebookSettingInputView::FacebookSettingInputView(QWidget *parent)
    : LayerView(parent), titleLabel_(uikit::whiteLabel(this)), contentBack_(new uikit::LayerView(this)),
      contentInputTF_(new QLineEdit(contentBack_))
{
    setBackground(facebookSettingGradient());
    titleLabel_->setText(uikit::localized("facebookContentsNote"));
    titleLabel_->adjustSize();
    titleLabel_->move(16, 16);
    contentBack_->setBackground(uikit::colorFromHexString("#070E13"));
    contentBack_->setCornerRadius(8);
    contentBack_->setBorder(uikit::colorFromHexString("#375184"), 1);
    QFont font = contentInputTF_->font();
    font.setPixelSize(12);
    contentInputTF_->setFont(font);
    contentInputTF_->setFrame(false);
    contentInputTF_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: none; }"));
    QPalette palette = contentInputTF_->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    contentInputTF_->setPalette(palette);
    contentInputTF_->setPlaceholderText(uikit::localized("facebookEditContentsNote"));
    // QLineEdit's own cap (32767) would cut a long title silently; the platform takes it whole.
    contentInputTF_->setMaxLength(std::numeric_limits<int>::max());
}

// Places the input box below the title, whose height depends on the font and the language. At a
// width of 376 the box is 344 wide and the field min(326, 312) = 312, at y = (44 - 18) / 2 = 13.
// The max with 0 keeps widths from going negative in a very narrow view.
void FacebookSettingInputView::resizeEvent(QResizeEvent *event)
{
    LayerView::resizeEvent(event);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 gives the true edge before
    // the gap of 8.
    const int top = titleLabel_->geometry().bottom() + 1 + 8;
    contentBack_->setGeometry(16, top, std::max(0, width() - 16 - 16), 44);
    contentInputTF_->setGeometry(16, (44 - 18) / 2, std::min(326, std::max(0, contentBack_->width() - 32)), 18);
}

FacebookSettingView::FacebookSettingView(QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent), contentInput_(new FacebookSettingInputView(this))
{
    resize(kWidth, kHeight);
    // A plain child widget paints its palette's Window colour only when auto fill is on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0A171F"));
    setPalette(palette);
    contentInput_->setGeometry(kSettingSide, kSettingSide, kRowWidth, 102);
    contentInput_->setCornerRadius(8);
}

uikit::SettingLanternCell *FacebookSettingView::addRow(const char *titleKey, int top)
{
    return addRow(new uikit::SettingLanternCell(uikit::localized(titleKey), QString()), top);
}

// Puts the row in a rounded panel of its own and returns it. The row becomes a child of the panel
// and the panel a child of this view, so callers can pass a row without a parent and need not
// delete it.
uikit::SettingLanternCell *FacebookSettingView::addRow(uikit::SettingLanternCell *row, int top)
{
    auto *back = new uikit::LayerView(this);
    back->setGeometry(kSettingSide, top, kRowWidth, kRowHeight);
    back->setBackground(facebookSettingGradient());
    back->setCornerRadius(8);
    row->setParent(back);
    row->lineV()->hide();
    row->setCanSelected(false);
    // A click on the row does nothing; only its right button reacts. The row keeps its full look.
    row->setRowEnabled(false);
    uikit::setViewOpacity(row->titleLable(), 1.0);
    // Relative to the panel, not the view: the row fills it from (0, 0).
    row->setGeometry(back->rect());
    return row;
}

// insertCell_ has to be assigned before setSwitch, which reads it, and both images before the
// refresh that setSwitch triggers. The switch starts on, the same state resetSetting returns to.
void FacebookSettingView::addSwitchRow(int top)
{
    insertCell_ = addRow("facebookEmbedEnable", top);
    uikit::CustomButton *button = insertCell_->rightBtn();
    button->defaultImage = uikit::appImage(QStringLiteral("setting_switch"));
    button->selectedImage = uikit::appImage(QStringLiteral("setting_switch_sel"));
    setSwitch(true);
    insertCell_->layoutParts();
    // The click handler itself flips the state, by passing the opposite of the current flag.
    connect(button, &QAbstractButton::clicked, this, [this] { setSwitch(!insertCell_->rightBtn()->isSelected); });
}

void FacebookSettingView::setSwitch(bool on)
{
    insertCell_->rightBtn()->isSelected = on;
    insertCell_->rightBtn()->refreshAppearance();
}

void FacebookSettingView::makeMenuButton(uikit::SettingLanternCell *row, const QString &title)
{
    row->rightBtn()->defaultImage = uikit::appImage(QStringLiteral("setting_btn_down"));
    row->rightBtn()->setImagePosition(uikit::CustomButton::ImagePosition::right);
    setButtonTitle(row, title);
}

// The title is also where the choice is kept: saveSetting reads it back from the button. It works
// on the row alone, so showMenu's callback can call it without holding the view.
void FacebookSettingView::setButtonTitle(uikit::SettingLanternCell *row, const QString &title)
{
    row->rightBtn()->setTitle(title);
    row->rightBtn()->refreshAppearance();
    row->layoutParts();
}

uikit::PopoverView *FacebookSettingView::showMenu(uikit::SettingLanternCell *row, const QStringList &titles)
{
    auto *menu = new uikit::PopoverView();
    QPointer<uikit::SettingLanternCell> target(row);
    // The callback may outlive the row, so it holds a guarded pointer and does nothing once the
    // row is gone. An index outside the list leaves the title as it was. A pick changes only the
    // button until saveSetting runs.
    menu->show(row->rightBtn(), titles, {}, false, kMenuItemWidth, [target, titles](int index) {
        if (target && index >= 0 && index < titles.size())
            setButtonTitle(target, titles.at(index));
    });
    return menu;
}

void FacebookSettingView::setModel(const LivePlatformChoseInfoPtr &record)
{
    // Stored before the null check, so a null record detaches the form: the widgets keep what they
    // show and a later saveSetting writes nothing.
    choseModel_ = record;
    if (!record)
        return;
    contentInput_->contentInputTF()->setText(record->content);
    // unInsert is copied as it is, in both directions: true means the switch is on.
    setSwitch(record->unInsert);
}

void FacebookSettingView::saveSetting()
{
    if (!choseModel_)
        return;
    choseModel_->content = contentInput_->contentInputTF()->text();
    choseModel_->unInsert = insertCell_->rightBtn()->isSelected;
}

void FacebookSettingView::resetSetting()
{
    contentInput_->contentInputTF()->clear();
    setSwitch(true);
}

// The timeline.

const QStringList &FacebookPersonSettingView::titleKeys()
{
    // Values stored in the record, paired by index with titleValueKeys: SELF at 2 goes with
    // facebookOnlyYourself at 2. A new choice needs an entry at the same place in both lists.
    static const QStringList keys{QStringLiteral("EVERYONE"), QStringLiteral("ALL_FRIENDS"), QStringLiteral("SELF")};
    return keys;
}

const std::vector<const char *> &FacebookPersonSettingView::titleValueKeys()
{
    static const std::vector<const char *> keys{"facebookPublic", "facebookFriends", "facebookOnlyYourself"};
    return keys;
}

FacebookPersonSettingView::FacebookPersonSettingView(QWidget *parent)
    : FacebookSettingView(parent), privateCell_(addRow("facebookPrivacy", rowTop(0)))
{
    for (const char *key : titleValueKeys())
        titleValues_.append(uikit::localized(key));
    makeMenuButton(privateCell_, titleValues_.front());
    connect(privateCell_->rightBtn(), &QAbstractButton::clicked, this, [this] { showPrivacyMenu(); });
    addSwitchRow(rowTop(1));
}

void FacebookPersonSettingView::setModel(const LivePlatformChoseInfoPtr &record)
{
    FacebookSettingView::setModel(record);
    if (!record)
        return;
    // A privacy value that is not in the list gives -1 and falls back to index 0, EVERYONE, which
    // a later save then stores.
    const qsizetype at = titleKeys().indexOf(record->privacy);
    setButtonTitle(privateCell_, titleValues_.at(at < 0 ? 0 : at));
}

void FacebookPersonSettingView::saveSetting()
{
    FacebookSettingView::saveSetting();
    if (!choseModel_)
        return;
    // Maps the shown text back to its stored value, so the localized titles must differ from one
    // another: indexOf would return the first of two equal ones.
    const qsizetype at = titleValues_.indexOf(privateCell_->rightBtn()->title());
    choseModel_->privacy = titleKeys().at(at < 0 ? 0 : at);
}

void FacebookPersonSettingView::resetSetting()
{
    FacebookSettingView::resetSetting();
    setButtonTitle(privateCell_, titleValues_.front());
}

uikit::PopoverView *FacebookPersonSettingView::showPrivacyMenu() { return showMenu(privateCell_, titleValues_); }

// A page.

const QStringList &FacebookPageSettingView::ages()
{
    // Shown and stored as the same text, so unlike privacy no mapping is needed. The first entry
    // is the default.
    static const QStringList values{QStringLiteral("13"), QStringLiteral("15"), QStringLiteral("18"),
                                    QStringLiteral("21"), QStringLiteral("25")};
    return values;
}

FacebookPageSettingView::FacebookPageSettingView(QWidget *parent)
    : FacebookSettingView(parent), ageCell_(addRow("facebookMinimumAge", rowTop(0))),
      countryCell_(nullptr)
{
    // Assigned here rather than in the initialiser list, and placeRegionButton returns early while
    // the pointer is still null, as it is if the row is laid out inside addRow.
    countryCell_ = addRow(new OwnLayoutRow(uikit::localized("facebookRegion"), [this] { placeRegionButton(); }), rowTop(1));
    makeMenuButton(ageCell_, ages().front());
    connect(ageCell_->rightBtn(), &QAbstractButton::clicked, this, [this] { showAgeMenu(); });
    countryCell_->rightBtn()->defaultImage = uikit::appImage(QStringLiteral("live_fcbk_right_arrow"));
    countryCell_->rightBtn()->setImagePosition(uikit::CustomButton::ImagePosition::right);
    connect(countryCell_->rightBtn(), &QAbstractButton::clicked, this, [this] { showCountryChooser(); });
    // Comes after the arrow image is set, because the button's width is computed from it.
    showRegion({});
    addSwitchRow(rowTop(2));
}

void FacebookPageSettingView::setModel(const LivePlatformChoseInfoPtr &record)
{
    FacebookSettingView::setModel(record);
    // A newly loaded record must not inherit a pending clear from a reset made on the previous
    // one.
    countriesReset_ = false;
    if (!record)
        return;
    setButtonTitle(ageCell_, record->age);
    showRegion(record->country);
}

void FacebookPageSettingView::saveSetting()
{
    FacebookSettingView::saveSetting();
    if (!choseModel_)
        return;
    choseModel_->age = ageCell_->rightBtn()->title();
    // Countries picked in the chooser are already in the record, so saving only has to carry out a
    // pending reset.
    if (countriesReset_)
        choseModel_->country.clear();
}

void FacebookPageSettingView::resetSetting()
{
    FacebookSettingView::resetSetting();
    setButtonTitle(ageCell_, ages().front());
    showRegion({});
    // The record keeps its countries until saveSetting, so leaving the form without saving loses
    // nothing.
    countriesReset_ = true;
}

uikit::PopoverView *FacebookPageSettingView::showAgeMenu() { return showMenu(ageCell_, ages()); }

uikit::AlertView *FacebookPageSettingView::showCountryChooser()
{
    auto *chooser = new FacebookCountryChoseView();
    auto *alert = new uikit::AlertView();
    alert->autoRemove = false;
    // The settings dialog may be gone when the choice comes back: then nothing is written.
    QPointer<FacebookPageSettingView> self(this);
    // Writes to the record held when the choice arrives, not the one held when the chooser opened.
    chooser->completionHandler = [self](const std::vector<FacebookCountryInfo> &countries) {
        if (!self)
            return;
        if (self->choseModel_)
            self->choseModel_->country = countries;
        // A choice made after a reset cancels the pending clear; otherwise the next save would
        // wipe the countries just written.
        self->countriesReset_ = false;
        self->showRegion(countries);
    };
    alert->show(uikit::localized("facebookRegion"), QString(), chooser, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton, 0);
    return alert;
}

void FacebookPageSettingView::showRegion(const std::vector<FacebookCountryInfo> &countries)
{
    // The full text is kept apart from the button's title, which may be shortened, so that each
    // new placement starts from the whole text. The tooltip shows it uncut.
    regionText_ = FacebookCountryChoice::regionText(countries);
    countryCell_->rightBtn()->setToolTip(regionText_);
    placeRegionButton();
}

// Sizes the button to its text and pins its right edge 22 from the row's. With an arrow 12 wide
// and a text of 60, the width is 60 + 10 + 12 + 4 = 86, so in a 376 by 64 row it sits at x = 268,
// y = 16. The region avoids setButtonTitle, whose layoutParts call would run the row's own layout
// again.
void FacebookPageSettingView::placeRegionButton()
{
    // Many countries make a long text: the button stays at most 200 wide and shortens it.
    if (!countryCell_)
        return;
    uikit::CustomButton *button = countryCell_->rightBtn();
    const QFontMetrics metrics(button->titleLable()->font());
    // Size in logical pixels, which can be fractional for a high-density image; rounding up keeps
    // the text from taking the arrow's space.
    const int imageWidth = static_cast<int>(std::ceil(button->defaultImage.deviceIndependentSize().width()));
    const int room = kRegionButtonMaxWidth - imageWidth - 10;
    button->setTitle(metrics.elidedText(regionText_, Qt::ElideRight, room));
    button->refreshAppearance();
    const int width = std::min(kRegionButtonMaxWidth, metrics.horizontalAdvance(button->title()) + 10 + imageWidth + 4);
    button->setGeometry(countryCell_->width() - kRowButtonRight - width, (countryCell_->height() - kRowButtonHeight) / 2,
                        width, kRowButtonHeight);
}

} // namespace pravelo::live
