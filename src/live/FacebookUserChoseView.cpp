/*
 * Builds the account chooser and the settings dialog opened from its rows. The constructor lays
 * out the fixed parts, draws the entries known so far and starts the pages request. The reply,
 * like a click on a row, changes choice_ and then calls reloadData, which rebuilds the rows from
 * it; a change to choice_ alone shows nothing. confirmChoice ends the path by storing the choice,
 * notifying and closing.
 */
#include "live/FacebookUserChoseView.h"

#include "live/FacebookPagesRequest.h"
#include "live/FacebookRoad.h"
#include "live/FacebookSettingView.h"
#include "live/LivePlatformsManager.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RemoteImage.h"

#include <algorithm>

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace pravelo::live {

namespace {

const char *kChosenBorder = "#3BABF5";

// The border is 2px wide in both states and only its color differs, so choosing a row does not
// change its box.
QString itemStyle(bool chosen)
{
    return QStringLiteral("QPushButton { border-radius: 8px; border: 2px solid %1;"
                          " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #072734, stop:1 #071B24); }")
        .arg(chosen ? QLatin1String(kChosenBorder) : QLatin1String("transparent"));
}

} // namespace

FacebookUserChoseView::FacebookUserChoseView(LivePlatformsManager &manager, PlatformHttpClient &http,
                                             uikit::RemoteImageLoader *pictures, QWidget *parent)
    : BaseView(QRect(0, 0, kWidth, kHeight), parent), manager_(manager), pictures_(pictures),
      choice_(std::make_unique<FacebookUserChoice>(manager)), grid_(new QGridLayout()), scroll_(new QScrollArea(this)),
      addBtn_(new uikit::CustomButton(QRect(30, kHeight - 10 - 44, kWidth - 60, 44), uikit::localized("facebookAddAccount"),
                                      Qt::white, Qt::white, QPixmap(), QPixmap(), this))
{
    // Only the width is fixed: in a low window the dialog gives the view less height, and the
    // list, not the confirm button, gives way.
    setFixedWidth(kWidth);
    // resizeEvent uses addBtn_ and scroll_, so both must exist before the size is set; the
    // initializer list creates them.
    resize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0A171F"));
    setPalette(palette);

    auto *title = new QLabel(uikit::localized("facebookSelectAccount"), this);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->move(30, 20);
    title->adjustSize();

    QScrollArea *scroll = scroll_;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *content = new QWidget();
    // Margins and item take 20 + 382 + 20 = 422 of the 442 pixels, which leaves 20 for a vertical
    // scroll bar.
    grid_->setContentsMargins(20, 30, 20, 30);
    grid_->setSpacing(8);
    grid_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    content->setLayout(grid_);
    scroll->setWidget(content);
    // Without this the content would keep the size it had when it was set, and rows added by a
    // later reload would not enlarge it.
    scroll->setWidgetResizable(true);

    addBtn_->defaultBackColor = uikit::colorFromHexString(kChosenBorder);
    addBtn_->cornerRadius = 22;
    addBtn_->setAlignment(Qt::AlignCenter);
    addBtn_->refreshAppearance();
    connect(addBtn_, &QAbstractButton::clicked, this, [this] { confirmChoice(); });

    reloadData();
    const LivePlatformChoseInfoPtr &facebook = manager_.liveInfoFacebook;
    // The callback below captures the bare `this`, so the request has to stay a child of this
    // view.
    auto *request = new FacebookPagesRequest(http, this);
    request->start(FacebookRoad::graphOrigin(manager_.config()), facebook->userId.value_or(QString()),
                   facebook->token.value_or(QString()), [this](std::vector<LivePlatformChoseInfoPtr> pages) {
                       // The signal comes last, so a listener that reads items() sees the new
                       // rows. Row pointers it took earlier are stale by then.
                       choice_->addPages(pages);
                       reloadData();
                       emit pagesArrived();
                   });
}

FacebookUserChoseView::~FacebookUserChoseView() = default;

// The button is placed first because the list's height is read from its y. At the full height of
// 672 the button sits at 672 - 10 - 44 = 618 and the list gets 618 - 40 = 578; under a height of
// 94 the list stays at 0 instead of going negative.
void FacebookUserChoseView::resizeEvent(QResizeEvent *event)
{
    BaseView::resizeEvent(event);
    addBtn_->setGeometry(30, height() - 10 - 44, kWidth - 60, 44);
    scroll_->setGeometry(0, 40, kWidth, std::max(0, addBtn_->y() - 40));
}

uikit::AlertView *FacebookUserChoseView::showSettings(const LivePlatformChoseInfoPtr &target)
{
    if (!target)
        return nullptr;
    FacebookSettingView *panel = nullptr;
    if (target->accountType == 0)
        panel = new FacebookPersonSettingView();
    else if (target->accountType == 1)
        panel = new FacebookPageSettingView();
    else
        return nullptr;
    // The panel gets the same shared record the chooser lists, so Save changes the very entry that
    // confirmChoice stores later if it is the chosen one.
    panel->setModel(target);
    auto *alert = new uikit::AlertView();
    alert->autoRemove = false;
    // Guarded pointers: a handler that outlives the panel or the dialog finds null here and skips
    // its work.
    QPointer<FacebookSettingView> settings(panel);
    QPointer<uikit::AlertView> dialog(alert);
    alert->cancelHandler = [settings] {
        if (settings)
            settings->resetSetting();
    };
    alert->completionHandler = [settings, dialog] {
        if (settings)
            settings->saveSetting();
        if (dialog)
            dialog->dismiss();
    };
    alert->show(uikit::localized("baseSet"), QString(), panel, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::nomal);
    // The cancel button serves as Reset, which is why cancelHandler above resets the panel and
    // leaves dismissing to completionHandler.
    alert->cancleBtn()->setTitle(uikit::localized("matCropReset"));
    alert->confirmBtn()->setTitle(uikit::localized("baseSave"));
    return alert;
}

uikit::AlertView *FacebookUserChoseView::showIn(LivePlatformsManager &manager, PlatformHttpClient &http,
                                                uikit::RemoteImageLoader *pictures)
{
    auto *view = new FacebookUserChoseView(manager, http, pictures);
    auto *alert = new uikit::AlertView();
    alert->show(QStringLiteral("Facebook"), QString(), view, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    return alert;
}

// Fills items_ and settingButtons_ in one loop over userInfos(), so an index names the same entry
// in all three. Callers must not keep button pointers across a reload.
void FacebookUserChoseView::reloadData()
{
    // Later: the item whose click asked for this reload is still inside its signal.
    for (QPushButton *item : items_) {
        grid_->removeWidget(item);
        // Deletion waits for the event loop, and until then the old item is still a child of the
        // content; unhidden, it would show among the new rows.
        item->hide();
        item->deleteLater();
    }
    items_.clear();
    settingButtons_.clear();
    const QUrl graph = FacebookRoad::graphOrigin(manager_.config());
    const auto &entries = choice_->userInfos();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LivePlatformChoseInfoPtr &entry = entries[i];
        auto *item = new QPushButton();
        item->setFixedSize(kItemWidth, kItemHeight);
        item->setStyleSheet(itemStyle(entry->chosen));
        auto *avatar = new QLabel(item);
        avatar->setGeometry(10, 10, 48, 48);
        avatar->setScaledContents(true);
        avatar->setPixmap(uikit::appImage(QStringLiteral("live_fcbk_icon")));
        // The picture address carries no token: it may end up in the image cache's bookkeeping.
        QUrl picture = graph;
        // setPath replaces any path the origin had: the id 123 gives /v18.0/123/picture.
        picture.setPath(QStringLiteral("/v18.0/") + entry->userId.value_or(QString()) + QStringLiteral("/picture"));
        if (pictures_)
            pictures_->setImage(avatar, picture.toString());
        auto *name = new QLabel(entry->name, item);
        name->setStyleSheet(QStringLiteral("color: white; background: transparent; border: none;"));
        auto *kind = new QLabel(uikit::localized(entry->accountType == 1 ? "facebookPage" : "facebookProfile"), item);
        kind->setAlignment(Qt::AlignCenter);
        kind->setStyleSheet(QStringLiteral("color: white; background: #375184; border: none; border-radius: 10px; padding: 0 8px;"));
        // Measured once text and style are set, since the padding counts. A measured width of 65
        // becomes 80, while 104 stays 104, so a long translation still fits.
        kind->adjustSize();
        kind->setGeometry(68, 38, std::max(80, kind->width()), 20);
        // Clicks on these labels go to the item and choose the row. The settings button is not
        // among them: it takes its own clicks, so opening the settings does not change the choice.
        for (QLabel *label : {avatar, name, kind})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *settings = new QPushButton(uikit::localized("facebookSettings"), item);
        settings->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; border: none; border-radius: 16px; font-size: 12px; padding: 0 12px;"
            " background: qlineargradient(x1:0, y1:1, x2:1, y2:0, stop:0 #5B81FF, stop:1 #84CCE6); }"));
        // 96 wide unless its title needs more; it grows to the left, away from the item's edge.
        settings->ensurePolished();
        const int settingsWidth = std::min(160, std::max(96, settings->sizeHint().width()));
        // The width is capped: a hint of 200 is cut to 160 and puts the left edge at 382 - 15 -
        // 160 = 207. The y of 10 + 8 = 18 centers the button on the avatar.
        settings->setGeometry(kItemWidth - 15 - settingsWidth, 10 + (48 - 32) / 2, settingsWidth, 32);
        // The name ends 8 pixels before the button: 271 - 8 - 68 = 195 wide beside a button of 96,
        // and 131 beside one of 160.
        name->setGeometry(68, 10, settings->x() - 8 - 68, 20);
        // The entry itself, not its row: the list may be rebuilt while the dialog is open.
        connect(settings, &QPushButton::clicked, this, [target = entry] { showSettings(target); });
        settingButtons_.push_back(settings);
        // The captured index stays right for the item's whole life, because the choice only ever
        // appends entries.
        const int index = static_cast<int>(i);
        connect(item, &QPushButton::clicked, this, [this, index] {
            choice_->choose(index);
            reloadData();
        });
        grid_->addWidget(item, index, 0);
        items_.push_back(item);
    }
}

// A failed store leaves the dialog open with the choice still marked. On success completionHandler
// runs before the dialog is dismissed, so it must not delete this view, which is still used
// afterwards.
bool FacebookUserChoseView::confirmChoice()
{
    if (!choice_->confirm())
        return false;
    if (completionHandler)
        completionHandler();
    uikit::AlertView::dismissAlert(this);
    return true;
}

} // namespace pravelo::live
