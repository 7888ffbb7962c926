/*
 * Builds the chooser panel as a fixed stack: quality row, add button, count row, scrolling account
 * list, and a bottom strip with the record switch and start button. Button clicks go to public
 * methods that change settings or records through the services; changes to the accounts then come
 * back through reloadPlatforms, which discards the rows and builds new ones. That rebuild also
 * makes the manager publish its count, and the subscription taken in bindActions turns it into the
 * count text and the start button's state. Dialogs, menus and the start can finish after the panel
 * is gone, so their callbacks hold it weakly.
 */
#include "live/LivePlatformChoseView.h"

#include "output/jobs/QVGlobalManger.h"
#include "live/FacebookUserChoseView.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformChoseInfoCell.h"
#include "live/LivePlatformListSearchView.h"
#include "live/LivePlatformRtmpEditView.h"
#include "live/LivePlatformsManager.h"
#include "live/PlatformHttpClient.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewExtensions.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace pravelo::live {

namespace {

// Side margin of the add button and the list, and right margin of the start button; the record
// switch starts further left, at 15.
constexpr int kSide = 30;
constexpr int kQualityRowHeight = 66;
constexpr int kCountRowHeight = 50;
// Gap between a row button's right edge and the row's right edge.
constexpr int kRowButtonRight = 22;
constexpr int kRowButtonHeight = 32;
constexpr int kCountButtonWidth = 80;
constexpr int kHeaderHeight = 48;

// A settings row whose right button has a fixed width and whose line may lie along its bottom
// (the base row sizes the button from its title and draws the line along the top).
class FixedButtonRow : public uikit::SettingLanternCell {
public:
    // The base row gets an empty second text, since the right button's title is set later by
    // whoever uses the row.
    FixedButtonRow(const QString &title, int buttonWidth, bool lineAtBottom, QWidget *parent)
        : uikit::SettingLanternCell(title, QString(), parent), buttonWidth_(buttonWidth), lineAtBottom_(lineAtBottom)
    {
        setCanSelected(false);
        setRowEnabled(false); // only the right button reacts
    }

protected:
    // The base class lays the row out first and its placing of the button and line is then
    // overwritten; calling it last would undo both. For the 442 wide quality row with its 120 wide
    // button, the button lands at x = 442 - 22 - 120 = 300 and y = (66 - 32) / 2 = 17, and the
    // line at y = 65.
    void resizeEvent(QResizeEvent *event) override
    {
        uikit::SettingLanternCell::resizeEvent(event);
        rightBtn()->setGeometry(width() - kRowButtonRight - buttonWidth_, (height() - kRowButtonHeight) / 2,
                                buttonWidth_, kRowButtonHeight);
        if (lineAtBottom_)
            lineV()->setGeometry(25, height() - 1, std::max(0, width() - 50), 1);
    }

private:
    int buttonWidth_;
    bool lineAtBottom_;
};

// Makes a button with neither title nor geometry: setupUI and layoutBottom place it, and translate
// gives it its text, so a language change takes the same path as the first display.
uikit::CustomButton *textButton(QWidget *parent, const QColor &titleColor)
{
    auto *button = new uikit::CustomButton(QRect(), QString(), titleColor, Qt::white, QPixmap(), QPixmap(), parent);
    // The font is changed on a copy and set back, which keeps the family and weight the button
    // already had.
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    return button;
}

// The header has no parent here; the holder's layout in reloadPlatforms adopts it. Its width is
// measured once from the title, so a later title change would need a new measurement.
uikit::CustomButton *listHeader(const QString &type)
{
    auto *header = new uikit::CustomButton(QRect(), type, Qt::white, Qt::white, QPixmap(), QPixmap());
    // Centred in a box as wide as its title: a left-aligned title without an image would start
    // left of the button's edge.
    header->setAlignment(Qt::AlignHCenter);
    header->setFixedSize(header->sizeHint().width(), kHeaderHeight);
    return header;
}

// For two chosen accounts this gives "2/ 4". The 4 is text and doesn't follow
// LivePlatformChoseInfoCell::kMaxTargets, so a new limit has to be entered in both places.
QString countText(int count) { return QString::number(count) + QStringLiteral("/ 4"); }

} // namespace

// Members are initialised in the order the class declares them, and platformLayout_ is built on
// platfromView_, so that pair must keep its order in the header. In the body, bindActions has to
// run before reloadPlatforms: the rebuild publishes the count, and without the subscription the
// count row and start button would miss that first value.
LivePlatformChoseView::LivePlatformChoseView(LiveChooserServices services, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), services_(std::move(services)),
      outQualityCell_(makeQualityCell(this)), addPlatformBtn_(textButton(this, uikit::colorFromHexString("#3BABF5"))),
      selectPlatfromCell_(new FixedButtonRow(uikit::localized("liveChoosePlatform"), kCountButtonWidth, false, this)),
      separator_(uikit::settingSeparator(this)), scrollView_(new QScrollArea(this)), platfromView_(new QWidget()),
      platformLayout_(new QVBoxLayout(platfromView_)),
      recoderBtn_(new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white,
                                          uikit::appImage(QStringLiteral("setting_switch")),
                                          uikit::appImage(QStringLiteral("setting_switch_sel")), this)),
      livingBtn_(textButton(this, Qt::white))
{
    // 700 high unless the dialog has less room (it keeps a dialog inside the window): then the
    // list gives up height and the start row stays at the bottom.
    setFixedWidth(kWidth);
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setupUI();
    bindActions();
    reloadPlatforms();
    refreshRecordSwitch();
}

// closing_ is set before the cancel because a weak pointer to this view still holds while this
// destructor runs. If cancelling calls the start's completion at once, the flag is what keeps
// liveStarted from running on a half-destroyed panel.
LivePlatformChoseView::~LivePlatformChoseView()
{
    // Closing the chooser (Escape, its close button) while the start waits gives the start up.
    closing_ = true;
    if (starting_ && services_.global)
        services_.global->cancelLiving();
    // The relay's callback holds a plain pointer to this view, so it must be removed before the
    // view goes. An id of 0 means no subscription was made.
    if (services_.platforms && countSubscription_)
        services_.platforms->totalSelectedNumRelay().unsubscribe(countSubscription_);
}

uikit::AlertView *LivePlatformChoseView::showIn(const LiveChooserServices &services)
{
    auto *view = new LivePlatformChoseView(services);
    auto *alert = new uikit::AlertView();
    alert->show(uikit::localized("liveStream"), QString(), view, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    return alert;
}

// Static, so the row can be used without a panel. The radius of 16 is half the button's height of
// 32, which gives round ends; refreshAppearance comes after the last of the directly assigned
// fields.
uikit::SettingLanternCell *LivePlatformChoseView::makeQualityCell(QWidget *parent)
{
    auto *cell = new FixedButtonRow(uikit::localized("liveQuality"), kQualityMenuWidth, true, parent);
    uikit::CustomButton *button = cell->rightBtn();
    button->cornerRadius = 16;
    button->setAlignment(Qt::AlignHCenter);
    button->setImagePosition(uikit::CustomButton::ImagePosition::right);
    button->defaultBorderColor = uikit::colorFromHexString("#2D9BFF");
    button->defaultImage = uikit::appImage(QStringLiteral("setting_arrow_down"));
    button->refreshAppearance();
    return cell;
}

// The position in this list is the quality index that gets stored, compared with the pull quality
// and returned by the menu. Reordering or inserting names would change the meaning of settings
// already saved.
const QStringList &LivePlatformChoseView::liveQuality()
{
    static const QStringList names{QStringLiteral("1080P"), QStringLiteral("720P"), QStringLiteral("480P"),
                                   QStringLiteral("360P")};
    return names;
}

// The index is limited while still 64 bits wide and narrowed to int afterwards, so a huge stored
// value can't wrap into a negative position. Index 7 becomes min(7, 3) = 3 and shows "360P".
QString LivePlatformChoseView::qualityName(std::uint64_t index)
{
    const auto last = static_cast<std::uint64_t>(liveQuality().size() - 1);
    return liveQuality().at(static_cast<int>(std::min(index, last)));
}

void LivePlatformChoseView::setupUI()
{
    outQualityCell_->setGeometry(0, 0, kWidth, kQualityRowHeight);
    addPlatformBtn_->setGeometry(kSide, kQualityRowHeight + 15, kWidth - 2 * kSide, 44);
    addPlatformBtn_->setAlignment(Qt::AlignHCenter);
    addPlatformBtn_->defaultBorderColor = uikit::colorFromHexString("#3BABF5");
    addPlatformBtn_->cornerRadius = 22;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The add button covers
    // 81 to 124, so the count row starts at 124 + 1 + 15 = 140.
    const int countTop = addPlatformBtn_->geometry().bottom() + 1 + 15;
    selectPlatfromCell_->setGeometry(0, countTop, kWidth, kCountRowHeight);
    selectPlatfromCell_->rightBtn()->setAlignment(Qt::AlignHCenter);
    // The separator takes its x, width and thickness from the count row's own line, so the two
    // align, and lies directly under that row at y = 140 + 50 = 190.
    const QRect line = selectPlatfromCell_->lineV()->geometry();
    separator_->setGeometry(line.x(), countTop + kCountRowHeight, line.width(), line.height());

    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setWidgetResizable(true); // as wide as the scroll view and at least as high
    platformLayout_->setContentsMargins(0, 0, 0, 0);
    platformLayout_->setSpacing(0);
    platformLayout_->setAlignment(Qt::AlignTop);
    // The scroll area takes ownership of platfromView_, which was created without a parent.
    scrollView_->setWidget(platfromView_);
    uikit::makeTransparent(scrollView_);
    platfromView_->setAttribute(Qt::WA_TranslucentBackground);

    livingBtn_->setAlignment(Qt::AlignHCenter);
    livingBtn_->cornerRadius = 22;
    livingBtn_->defaultBackColor = uikit::colorFromHexString("#3BABF5");
    recoderBtn_->setImagePosition(uikit::CustomButton::ImagePosition::right);
    QFont font = recoderBtn_->font();
    font.setPixelSize(14);
    recoderBtn_->setFont(font);
    translate();
    showQuality();
    // Needs the separator in place, since the list's top is derived from it.
    layoutBottom();
}

// Runs at setup and again on each resize, so it relies on nothing but the current height and the
// separator. At 700 high the start button sits at y = 646 and x = 142, which leaves the switch 142
// - 30 - 15 = 97 of width.
void LivePlatformChoseView::layoutBottom()
{
    const int listTop = separator_->geometry().bottom() + 1;
    // The 90 kept free below the list are the button's 44, the 10 under it and a gap of 36 above
    // it. The height stops at 0 when the panel is too low for any list.
    scrollView_->setGeometry(kSide, listTop, kWidth - 2 * kSide, std::max(0, height() - 90 - listTop));
    livingBtn_->setGeometry(kWidth - kSide - 270, height() - 10 - 44, 270, 44);
    recoderBtn_->setGeometry(15, livingBtn_->y(), livingBtn_->x() - 30 - 15, 44);
}

void LivePlatformChoseView::resizeEvent(QResizeEvent *event)
{
    uikit::BaseView::resizeEvent(event);
    layoutBottom();
}

// Sets the fixed texts alone. The quality name and the count are data, written by showQuality,
// chooseLiveQuality and showCount.
void LivePlatformChoseView::translate()
{
    outQualityCell_->titleLable()->setText(uikit::localized("liveQuality"));
    addPlatformBtn_->setTitle(uikit::localized("liveStreamAdd"));
    selectPlatfromCell_->titleLable()->setText(uikit::localized("liveChoosePlatform"));
    recoderBtn_->setTitle(uikit::localized("record"));
    livingBtn_->setTitle(uikit::localized("centerStartLive"));
}

void LivePlatformChoseView::bindActions()
{
    connect(outQualityCell_->rightBtn(), &QAbstractButton::clicked, this, [this] {
        auto *menu = new uikit::PopoverView();
        // The menu is filled from liveQuality(), so the row number it reports can be used as the
        // quality index without conversion.
        menu->show(outQualityCell_->rightBtn(), liveQuality(), {}, false, kQualityMenuWidth,
                   [self = QPointer<LivePlatformChoseView>(this)](int index) {
                       if (self)
                           self->chooseLiveQuality(index);
                   });
    });
    connect(recoderBtn_, &QAbstractButton::clicked, this, [this] { toggleRecord(); });
    connect(addPlatformBtn_, &QAbstractButton::clicked, this, [this] { addPlatform(); });
    connect(livingBtn_, &QAbstractButton::clicked, this, [this] { startLiving(); });
    // The id is kept for the destructor, which has to end this subscription.
    if (services_.platforms)
        countSubscription_ = services_.platforms->totalSelectedNumRelay().subscribe([this](int count) { showCount(count); });
}

// Reached from the relay and from liveStarted. Testing starting_ here matters because a count
// published during a start, for example after a row is toggled, would otherwise enable the button
// again.
void LivePlatformChoseView::showCount(int count)
{
    selectPlatfromCell_->rightBtn()->setTitle(countText(count));
    livingBtn_->setEnabled(count != 0 && !starting_);
}

// Without a global manager index 0 is used, so the row reads "1080P".
void LivePlatformChoseView::showQuality()
{
    // Only shown: a stored index the panel has no name for is not rewritten here.
    const std::uint64_t stored = services_.global ? services_.global->settings().liveQuality() : 0;
    outQualityCell_->rightBtn()->setTitle(qualityName(stored));
}

// takeAt hands over the layout item but not its widget, so the item is deleted here and the widget
// separately. Hiding comes first because deleteLater waits for the event loop, and until then old
// rows would show among the new ones. The two vectors hold plain pointers and must be emptied
// along with the rows.
void LivePlatformChoseView::clearList()
{
    while (QLayoutItem *item = platformLayout_->takeAt(0)) {
        if (QWidget *entry = item->widget()) {
            entry->hide();
            entry->deleteLater(); // the click that asked for the rebuild may still be in it
        }
        delete item;
    }
    headers_.clear();
    cells_.clear();
}

// Replaces the whole list, so pointers taken earlier from headers() or cells() are no longer valid
// afterwards. A platform without accounts gets no header.
void LivePlatformChoseView::reloadPlatforms()
{
    clearList();
    if (!services_.platforms)
        return;
    LivePlatformsManager &manager = *services_.platforms;
    const bool living = services_.global && services_.global->living();
    for (const LivePlatformChoseInfoPtr &platform : manager.allPlatformRecords) {
        if (!platform || platform->account.empty())
            continue;
        auto *holder = new QWidget();
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(5, 0, 0, 0);
        uikit::CustomButton *header = listHeader(platform->type().value_or(QString()));
        holderLayout->addWidget(header);
        holderLayout->addStretch();
        platformLayout_->addWidget(holder);
        headers_.push_back(header);
        for (std::size_t i = 0; i < platform->account.size(); ++i) {
            const LivePlatformChoseInfoPtr account = platform->account[i];
            if (!account)
                continue;
            // The account takes over its platform's type before configure reads the record;
            // editAccount later picks the editor by this same field.
            account->setType(platform->type());
            auto *cell = new LivePlatformChoseInfoCell(services_);
            // The first account follows its header directly and so has no dividing line.
            cell->lineV()->setVisible(i != 0);
            cell->configure(account);
            platformLayout_->addWidget(cell);
            cells_.push_back(cell);
            const QPointer<LivePlatformChoseView> self(this);
            // The records are captured, not the position i, so a click still concerns the account
            // the row was built for even if the list has since shifted.
            connect(cell->deleteBtn(), &QAbstractButton::clicked, this, [self, platform, account] {
                if (self)
                    self->deleteAccount(platform, account);
            });
            connect(cell->editBtn(), &QAbstractButton::clicked, this, [self, platform, account] {
                if (self)
                    self->editAccount(platform, account);
            });
            uikit::CustomButton *state = cell->stateBtn();
            state->hide();
            // cell->selected() is meaningful only after configure. The mark appears just for
            // chosen accounts while live, and its selected look means "not pushing": an account
            // without livingInfo gives !(false) = true.
            if (living && cell->selected()) {
                state->show();
                state->isSelected = !(account->livingInfo && account->livingInfo->isPushing());
                state->refreshAppearance();
            }
        }
    }
    // Done after the rows exist; the published count reaches showCount, which updates the count
    // row and start button.
    manager.refreshSelectedNum();
    platfromView_->adjustSize();
    scrollView_->verticalScrollBar()->setValue(0);
}

// The switch is on if recording while live is wanted and at least one target can take it: local
// recording, or device recording with enough SD space. With only device recording set and too
// little space, it shows off.
void LivePlatformChoseView::refreshRecordSwitch()
{
    output::QVGlobalManger *global = services_.global;
    bool on = global && global->settings().livingRecord();
    if (global && !(global->settings().recordLocal() || (global->settings().recordDevice() && global->haveDeviceSdEnough())))
        on = false; // shown off; the setting itself is kept
    recoderBtn_->isSelected = on;
    recoderBtn_->refreshAppearance();
}

// The button's title changes only once the choice is accepted, so a refusal leaves the former name
// standing.
void LivePlatformChoseView::chooseLiveQuality(int index)
{
    if (!services_.global || index < 0 || index >= liveQuality().size())
        return;
    // A lower index is a better quality. With a pull quality of 1 (720P), index 0 (1080P) is
    // refused, while 1, 2 and 3 are accepted.
    if (static_cast<std::uint64_t>(index) < services_.global->settings().pullQuality()) {
        // Better than what the cameras deliver: refused, and the way to the pull quality offered.
        AlertRequest request;
        request.title = uikit::localized("baseTip");
        request.message = uikit::localized("recordQualityNoSelect");
        // The callback is copied into the request, so confirming works even if the panel has
        // closed by then.
        request.onConfirm = [open = services_.showGlobalSettings] {
            if (open)
                open(kQualitySettingsPage);
        };
        services_.dialogs().showAlert(request);
        return;
    }
    outQualityCell_->rightBtn()->setTitle(liveQuality().at(index));
    services_.global->settings().setLiveQuality(static_cast<std::uint64_t>(index));
}

void LivePlatformChoseView::toggleRecord()
{
    output::QVGlobalManger *global = services_.global;
    if (!global)
        return;
    const bool possible = global->settings().recordLocal() || (global->haveDeviceSdEnough() && global->settings().recordDevice());
    // Only switching on is refused. A switch that is already on can be turned off even when no
    // recording target is left.
    if (!possible && !recoderBtn_->isSelected) {
        AlertRequest request;
        request.title = uikit::localized("baseTip");
        request.message = uikit::localized("recordSetNoOpen");
        request.onConfirm = [open = services_.showRecorderSetting] {
            if (open)
                open();
        };
        services_.dialogs().showAlert(request);
        return;
    }
    recoderBtn_->isSelected = !recoderBtn_->isSelected;
    recoderBtn_->refreshAppearance();
    global->settings().setLivingRecord(recoderBtn_->isSelected);
}

// starting_ is set before the manager is called, so a completion that arrives at once finds the
// flag set and liveStarted can clear it. A running stream is stopped first, which makes the new
// one use the current choice of accounts.
void LivePlatformChoseView::startLiving()
{
    output::QVGlobalManger *global = services_.global;
    if (!global || starting_)
        return; // one start at a time
    starting_ = true;
    livingBtn_->setEnabled(false);
    if (global->living())
        global->stopLiving();
    // The manager is captured as a plain pointer and has to outlive the start, whereas the panel
    // may vanish at any time. The settings are read when the start completes, so a record switch
    // changed while waiting still counts.
    global->startLiving([self = QPointer<LivePlatformChoseView>(this), global](bool started) {
        if (started && global->settings().livingRecord()) {
            // The recordings the user asked for start with the stream, even if the panel went.
            if (global->settings().recordLocal() && !global->recording())
                global->startRecording();
            if (global->settings().recordDevice())
                global->startDevicesRecording();
        }
        if (self && !self->closing_)
            self->liveStarted(started);
    });
}

// The flag is cleared before showCount, which would otherwise keep the button disabled. The signal
// goes out before the dialog is dismissed, so its receivers still find the panel in place.
void LivePlatformChoseView::liveStarted(bool started)
{
    starting_ = false;
    showCount(services_.platforms ? services_.platforms->totalSelectedNum() : 0);
    emit liveStartFinished(started);
    if (started)
        uikit::AlertView::dismissAlert(this);
}

// Nothing is removed until the user confirms. The request holds both records, and the answer is
// checked against the panel, the manager and the platform's present list before anything changes.
void LivePlatformChoseView::deleteAccount(const LivePlatformChoseInfoPtr &platform, const LivePlatformChoseInfoPtr &account)
{
    AlertRequest request;
    request.title = uikit::localized("baseTip");
    // A platform account is asked about by name; a custom target keeps the RTMP question.
    const QString type = platform->type().value_or(QString());
    request.message = type == QLatin1String(LivePlatformChoseInfo::kRtmp)
                          ? uikit::localized("liveTipDeleteRtmp")
                          : uikit::localized("liveTipDeleteAccount").arg(type + QStringLiteral(" · ") + account->displayName());
    request.onConfirm = [self = QPointer<LivePlatformChoseView>(this), platform, account] {
        if (!self || !self->services_.platforms)
            return;
        LivePlatformsManager &manager = *self->services_.platforms;
        // By identity: the list may have changed while the question was open.
        const auto &accounts = platform->account;
        if (std::find(accounts.begin(), accounts.end(), account) == accounts.end())
            return;
        if (!manager.removeAccount(platform, account)) // storage kept it: so does memory
            self->services_.dialogs().showToastFail(uikit::localized("baseActionFailed"));
        // The list is rebuilt after a failed removal as well, so it shows what the records really
        // hold.
        self->reloadPlatforms();
    };
    services_.dialogs().showAlert(request);
}

// Facebook accounts are edited by choosing again in their own chooser; other types, and an account
// with no type, go to the RTMP editor. The result is the dialog opened, or null if a needed
// service is absent.
uikit::AlertView *LivePlatformChoseView::editAccount(const LivePlatformChoseInfoPtr &platform,
                                                     const LivePlatformChoseInfoPtr &account)
{
    if (!services_.platforms)
        return nullptr;
    LivePlatformsManager &manager = *services_.platforms;
    const QPointer<LivePlatformChoseView> self(this);
    if (account->type() == QString::fromLatin1(LivePlatformChoseInfo::kFacebook)) {
        if (!services_.http)
            return nullptr;
        uikit::AlertView *alert = FacebookUserChoseView::showIn(manager, *services_.http, services_.pictures);
        if (auto *chooser = qobject_cast<FacebookUserChoseView *>(alert->contentView()))
            chooser->completionHandler = [self, platform, &manager] {
                manager.saveJsonToLocal(*platform);
                if (self)
                    self->reloadPlatforms();
            };
        return alert;
    }
    // Named before the editor prepares the record (it sets the name from the service).
    const QString title = account->name.isEmpty() ? uikit::localized("baseCustom") : account->name;
    auto *editor = new LivePlatformRtmpEditView(manager);
    editor->setDialogs(&services_.dialogs());
    // The record and its platform model are handed over before loadData, which prepares the editor
    // from them.
    editor->editInfo = account;
    editor->platformModel = account->platformModel;
    editor->loadData();
    auto *alert = new uikit::AlertView();
    alert->autoRemove = false; // a refused save keeps the editor open
    alert->completionHandler = [self, editor = QPointer<LivePlatformRtmpEditView>(editor)] {
        // A refused save returns before the rebuild, so the list is left untouched while the user
        // corrects the entry.
        if (!editor || !editor->saveRtmpInfo())
            return;
        if (self)
            self->reloadPlatforms();
    };
    alert->show(title, QString(), editor,
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::nomal);
    return alert;
}

// The dialog has no buttons, so the service list's own completion ends it: the panel is rebuilt
// first, then the dialog dismissed. The two are guarded separately, so the dialog still closes
// when the panel is gone.
uikit::AlertView *LivePlatformChoseView::addPlatform()
{
    if (!services_.platforms)
        return nullptr;
    auto *list = new LivePlatformListSearchView(*services_.platforms);
    list->setDialogs(&services_.dialogs());
    auto *alert = new uikit::AlertView();
    alert->autoRemove = false;
    list->completionHandler = [self = QPointer<LivePlatformChoseView>(this), dialog = QPointer<uikit::AlertView>(alert)] {
        if (self)
            self->reloadPlatforms();
        if (dialog)
            dialog->dismiss();
    };
    alert->show(uikit::localized("liveStream"), QString(), list, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    return alert;
}

// Qt sends LanguageChange to widgets when a translator is installed or removed. The event is
// passed on to the base class in every case.
void LivePlatformChoseView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        translate();
    uikit::BaseView::changeEvent(event);
}

} // namespace pravelo::live
