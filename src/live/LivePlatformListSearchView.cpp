/*
 * Shows a filtered list of targets and acts on the row clicked. dataArr is built once, in the
 * constructor; a change of the search text filters it into searchedArr, and a queued reloadTable()
 * makes one button per entry. A click passes its row number to choose(), which reads the same
 * searchedArr and either starts a sign-in or opens the RTMP editor in a dialog.
 */
#include "live/LivePlatformListSearchView.h"

#include "live/LivePlatformRtmpEditView.h"
#include "live/LivePlatformsManager.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/TextUtility.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <algorithm>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>

namespace pravelo::live {

namespace {

constexpr int kMargin = 30;
constexpr int kSearchTop = 27;
constexpr int kSearchHeight = 42;
constexpr int kRowInset = 10;

// An entry without a type is not a sign-in platform, so choose() sends it to the editor.
bool isLoginType(const std::optional<QString> &type)
{
    return type && (*type == QLatin1String(LivePlatformChoseInfo::kFacebook) ||
                    *type == QLatin1String(LivePlatformChoseInfo::kYouTube) ||
                    *type == QLatin1String(LivePlatformChoseInfo::kTwitch));
}

} // namespace

LivePlatformListSearchView::LivePlatformListSearchView(LivePlatformsManager &manager, bool deviceLiving,
                                                       QWidget *parent)
    : LivePlatformListSearchView(manager, deviceLiving, LivePlatformServiceList::loadDeliveredServices(), parent)
{
}

LivePlatformListSearchView::LivePlatformListSearchView(LivePlatformsManager &manager, bool deviceLiving,
                                                       std::vector<LivePlatformListInfo> services, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), deviceLiving(deviceLiving),
      dataArr(LivePlatformServiceList::buildEntries(std::move(services), deviceLiving, uikit::localized("baseCustom"))),
      manager_(manager), searchTF_(new QLineEdit()), tableView_(new QTableWidget(this))
{
    // Only the width is fixed: a dialog in a low window gives the list less height, and the table
    // shrinks so that its last rows stay reachable.
    setFixedWidth(kWidth);
    resize(kWidth, kHeight);
    // A QWidget subclass paints its style-sheet background only with this attribute. In the
    // selector below, Qt writes the namespace separator :: as --.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("pravelo--live--LivePlatformListSearchView { background: #0D2534; }"));
    setupUI();
    // Comes last: it also runs the first search, which fills the table that setupUI() has
    // prepared.
    bindSearchField();
}

void LivePlatformListSearchView::setupUI()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#searchBox { background: #070E13; border: 1px solid #2D9BFF; border-radius: 8px; }"));
    box->setGeometry(kMargin, kSearchTop, kWidth - 2 * kMargin, kSearchHeight);

    searchTF_->setParent(box);
    searchTF_->setFrame(false);
    searchTF_->setPlaceholderText(uikit::localized("globalInputPlease"));
    searchTF_->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: none; font-size: 16px; }"));
    // The size is set on the font as well as in the style sheet, because lineHeight() measures
    // this font to centre the field in the box.
    QFont fieldFont = searchTF_->font();
    fieldFont.setPixelSize(16);
    searchTF_->setFont(fieldFont);
    const int fieldHeight = uikit::lineHeight(fieldFont);
    // The box is 442 - 60 = 382 wide, so the field spans 12 to 338 and stops 8 pixels short of the
    // icon at 346.
    searchTF_->setGeometry(12, (kSearchHeight - fieldHeight) / 2, box->width() - 12 - 44, fieldHeight);

    auto *icon = new QLabel(box);
    icon->setPixmap(uikit::appImage(QStringLiteral("live_platform_search")));
    icon->setScaledContents(true);
    icon->setGeometry(box->width() - 16 - 20, (kSearchHeight - 20) / 2, 20, 20);

    layoutTable();
    tableView_->setColumnCount(1);
    tableView_->setObjectName(QStringLiteral("column"));
    tableView_->horizontalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    tableView_->setShowGrid(false);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setFrameShape(QFrame::NoFrame);
    uikit::makeTransparent(tableView_);
    tableView_->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
}

void LivePlatformListSearchView::layoutTable()
{
    // The table starts at 27 + 42 + 14 = 83 and ends 30 above the view's bottom: at the full
    // height of 700 it gets 587, a little over ten rows. In a view lower than 113 the height is
    // held at 0 and not negative.
    const int tableTop = kSearchTop + kSearchHeight + 14;
    tableView_->setGeometry(kMargin, tableTop, kWidth - 2 * kMargin, std::max(0, height() - 30 - tableTop));
}

void LivePlatformListSearchView::resizeEvent(QResizeEvent *event)
{
    uikit::BaseView::resizeEvent(event);
    layoutTable();
}

void LivePlatformListSearchView::bindSearchField()
{
    // The filter runs at once, but the rows are rebuilt from the event loop. Until then the old
    // buttons stand over the new searchedArr, so a clicked row can lie past its end, and choose()
    // checks for that. With this view as context, the timer call is dropped if the view goes
    // first.
    const auto apply = [this](const QString &text) {
        searchedArr = LivePlatformServiceList::search(dataArr, text);
        QTimer::singleShot(0, this, [this] { reloadTable(); });
    };
    connect(searchTF_, &QLineEdit::textChanged, this, apply);
    apply(searchTF_->text());
}

void LivePlatformListSearchView::reloadTable()
{
    tableView_->clearContents();
    tableView_->setRowCount(static_cast<int>(searchedArr.size()));
    for (int row = 0; row < tableView_->rowCount(); ++row) {
        const LivePlatformListInfo &entry = searchedArr[static_cast<std::size_t>(row)];
        // The row inset keeps a title without a picture clear of the list's left edge.
        auto *cell = new QWidget();
        auto *button = new uikit::CustomButton(QRect(kRowInset, 0, 400, kRowHeight), QString(), Qt::white, Qt::white,
                                               {}, {}, cell);
        button->setTitle(entry.name.value_or(QString()));
        // The button draws a title without a picture 5 points left of its edge when the picture
        // comes first; with the picture after it the title starts at the edge.
        button->setImagePosition(uikit::CustomButton::ImagePosition::right);
        if (entry.platformIcon) {
            button->setImagePosition(uikit::CustomButton::ImagePosition::left);
            // An unknown picture gives a null image: the row shows none.
            button->defaultImage = uikit::appImage(*entry.platformIcon);
            button->refreshAppearance();
        }
        connect(button, &QAbstractButton::clicked, this, [this, row] { choose(row); });
        // The table owns the cell from here on, and the cell owns its button; setting another
        // widget on the row deletes both.
        tableView_->setCellWidget(row, 0, cell);
    }
    tableView_->verticalScrollBar()->setValue(0);
}

uikit::AlertView *LivePlatformListSearchView::choose(int row)
{
    if (row < 0 || row >= static_cast<int>(searchedArr.size()))
        return nullptr;
    // A copy, so that the entry stays valid if searchedArr is replaced while it is in use.
    const LivePlatformListInfo entry = searchedArr[static_cast<std::size_t>(row)];
    tableView_->clearSelection();
    if (isLoginType(entry.type)) {
        // The sign-in can finish after this view is gone; the guarded pointer then turns success
        // into a no-op.
        QPointer<LivePlatformListSearchView> self(this);
        const auto success = [self] {
            if (self && self->completionHandler)
                self->completionHandler();
        };
        if (login_)
            login_(*entry.type, success);
        else
            manager_.platformLogin(*entry.type, success);
        return nullptr;
    }
    return openEditor(entry);
}

// Prepares the editor before its dialog: platformModel has to be in place when loadData() runs, as
// that call picks the layout by the model, and it fills in default dialogs if none were set.
uikit::AlertView *LivePlatformListSearchView::openEditor(const LivePlatformListInfo &entry)
{
    auto *editor = new LivePlatformRtmpEditView(manager_, deviceLiving);
    if (dialogs_)
        editor->setDialogs(dialogs_);
    editor->platformModel = entry;
    editor->loadData();

    auto *alert = new uikit::AlertView();
    alert->autoRemove = false;
    if (deviceLiving)
        alert->confirmBtn()->setTitle(uikit::localized("centerStartLive"));
    QPointer<LivePlatformListSearchView> self(this);
    QPointer<LivePlatformRtmpEditView> weakEditor(editor);
    alert->completionHandler = [self, weakEditor] {
        if (!self || !weakEditor)
            return;
        // Outside device-living mode the confirm button saves. A refused or failed save returns
        // false, and completionHandler is not run.
        if (!self->deviceLiving) {
            if (weakEditor->saveRtmpInfo() && self->completionHandler)
                self->completionHandler();
            return;
        }
        // The camera answers later. On success the editor first dismisses its own dialog and then
        // runs this callback, which dismisses with the list view; on failure the callback does not
        // run. completionHandler below does not wait for either.
        weakEditor->startDeviceDirectLive([self](bool) {
            if (self)
                uikit::AlertView::dismissAlert(self);
        });
        if (self->completionHandler)
            self->completionHandler();
    };
    const QString title = entry.name.value_or(QString()).isEmpty() ? uikit::localized("baseCustom") : *entry.name;
    alert->show(title, QString(), editor, uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::nomal);
    return alert;
}

} // namespace pravelo::live
