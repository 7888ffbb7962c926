/*
 * Shows one account record as a clickable row and lets the user choose it as a live target.
 * configure binds the row to a shared record and decides by its type which parts are visible and
 * how tall the row is; toggleChosen writes the choice back into that same record, has the manager
 * recount and saves the platform records of its type. The viewer count is asked for separately and
 * updates the row when it comes. The parts are placed by hand in layoutParts, so a change of a
 * text or of the height has to be followed by a call to it.
 */
#include "live/LivePlatformChoseInfoCell.h"

#include "output/jobs/QVGlobalManger.h"
#include "live/FacebookRoad.h"
#include "live/LiveDialogs.h"
#include "live/LivePlatformsManager.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RemoteImage.h"
#include "uikit/SettingLanternCell.h"
#include "uikit/ViewExtensions.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QUrlQuery>

#include <cmath>

namespace pravelo::live {

namespace {

constexpr int kAvatarSize = 32;
constexpr int kTitleMaxWidth = 220;
constexpr int kSmallButton = 20;

uikit::CustomButton *imageButton(QWidget *parent, const char *image, const char *selectedImage = nullptr)
{
    return new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, uikit::appImage(QString::fromLatin1(image)),
                                   selectedImage ? uikit::appImage(QString::fromLatin1(selectedImage)) : QPixmap(),
                                   parent);
}

QSize imageSize(const uikit::CustomButton &button)
{
    // Size in layout units: a 40 by 40 pixmap with a pixel ratio of 2 counts as 20 by 20.
    return button.defaultImage.deviceIndependentSize().toSize();
}

// The room of a button's image and title side by side (its size hint follows the image only once
// its look is refreshed, a loop turn later).
int fittingWidth(const uikit::CustomButton &button)
{
    const QFontMetricsF metrics(button.font());
    const double title = button.title().isEmpty() ? 0 : metrics.horizontalAdvance(button.title()) + 10;
    // Rounded up so the text is not cut: an image 20 wide and a text of 23.4 give 20 + 33.4, so
    // 54.
    return static_cast<int>(std::ceil(button.defaultImage.deviceIndependentSize().width() + title));
}

int boundedWidth(const QLabel &label) { return std::min(kTitleMaxWidth, label.sizeHint().width()); }

bool sameType(const std::optional<QString> &a, const std::optional<QString> &b) { return a == b; }

} // namespace

LivePlatformChoseInfoCell::LivePlatformChoseInfoCell(LiveChooserServices services, QWidget *parent)
    : uikit::BaseButton(QRect(), parent), services_(std::move(services)), lineV_(uikit::settingSeparator(this)),
      choseBtn_(imageButton(this, "setting_single_chose", "setting_single_chose_sel")),
      iconView_(new QLabel(this)), titleLabel_(uikit::settingLabel(this, 14)),
      stateBtn_(imageButton(this, "live_state_success", "live_state_fail")),
      detailLable_(uikit::settingLabel(this, 12)), deleteBtn_(imageButton(this, "live_platform_delete")),
      editBtn_(imageButton(this, "live_platform_edit")), shareBtn_(imageButton(this, "live_fcbk_share")),
      audienceNumBtn_(imageButton(this, "live_fcbk_audienceNum")),
      typeBtn_(new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this))
{
    setText(QString());
    setupUI();
    bindEvents();
}

void LivePlatformChoseInfoCell::setupUI()
{
    iconView_->setScaledContents(true);
    iconView_->setPixmap(uikit::appImage(QStringLiteral("live_rtmp_custom0")));
    iconView_->setFixedSize(kAvatarSize, kAvatarSize);
    iconView_->setMask(QRegion(0, 0, kAvatarSize, kAvatarSize, QRegion::Ellipse)); // a corner radius of 16
    titleLabel_->setText(uikit::localized("baseCustom"));
    audienceNumBtn_->setTitle(QStringLiteral(":0"));
    typeBtn_->setAlignment(Qt::AlignHCenter);
    typeBtn_->defaultBackColor = uikit::colorFromHexString("#375184");
    typeBtn_->cornerRadius = 10;
    QFont small = typeBtn_->font();
    small.setPixelSize(12);
    typeBtn_->setFont(small);
    typeBtn_->refreshAppearance();
    typeBtn_->hide();
    for (QWidget *part : {static_cast<QWidget *>(iconView_), static_cast<QWidget *>(titleLabel_),
                          static_cast<QWidget *>(detailLable_), static_cast<QWidget *>(lineV_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents); // a click there is a click on the row
    setFixedHeight(kTallHeight);
    layoutParts();
}

void LivePlatformChoseInfoCell::bindEvents()
{
    connect(choseBtn_, &QAbstractButton::clicked, this, [this] { toggleChosen(); });
    connect(this, &QAbstractButton::clicked, this, [this] { toggleChosen(); });
    connect(shareBtn_, &QAbstractButton::clicked, this, [this] { copyShareLink(); });
}

void LivePlatformChoseInfoCell::configure(const LivePlatformChoseInfoPtr &record)
{
    if (!record)
        return;
    platModel_ = record;
    selected_ = record->isSelected;
    choseBtn_->isSelected = record->isSelected;
    choseBtn_->refreshAppearance();
    titleLabel_->setText(record->name);
    detailLable_->setText(record->content);
    for (QWidget *part : {static_cast<QWidget *>(shareBtn_), static_cast<QWidget *>(audienceNumBtn_),
                          static_cast<QWidget *>(iconView_), static_cast<QWidget *>(editBtn_)})
        part->hide();

    const QString type = record->type().value_or(QString());
    // These rows have no picture and no edit button, so the title moves up to the mark and the
    // method ends early.
    if (type == QLatin1String(LivePlatformChoseInfo::kYouTube) || type == QLatin1String(LivePlatformChoseInfo::kTwitch)) {
        setFixedHeight(kShortHeight);
        titleBesideMark_ = true;
        // setFixedHeight leads to a resize event only if the height changes, so the parts are
        // placed explicitly as well.
        layoutParts();
        return;
    }
    if (type == QLatin1String(LivePlatformChoseInfo::kFacebook)) {
        typeBtn_->show();
        detailLable_->hide();
        showKind();
        loadAvatar(*record);
        // Sharing and the viewer count need both this record's own push and a running live of the
        // global manager.
        const bool pushing = record->livingInfo && record->livingInfo->isPushing();
        if (pushing && services_.global && services_.global->living()) {
            shareBtn_->show();
            audienceNumBtn_->show();
            askViewNumber();
        }
    }
    setFixedHeight(kTallHeight);
    iconView_->show();
    editBtn_->show();
    titleBesideMark_ = false;
    layoutParts();
}

void LivePlatformChoseInfoCell::showKind()
{
    // Only 1 stands for a page; any other value, the default 0 included, shows as a profile.
    if (platModel_)
        typeBtn_->setTitle(uikit::localized(platModel_->accountType == 1 ? "facebookPage" : "facebookProfile"));
    layoutParts();
}

void LivePlatformChoseInfoCell::changeEvent(QEvent *event)
{
    // The title was translated when it was set, so a language switch has to set it again; its
    // width may change, which is why showKind also lays out.
    if (event->type() == QEvent::LanguageChange)
        showKind();
    uikit::BaseButton::changeEvent(event);
}

void LivePlatformChoseInfoCell::loadAvatar(const LivePlatformChoseInfo &record)
{
    // Without both there is no picture address: the delivered picture stays and nothing is asked.
    if (!record.userId || record.userId->isEmpty() || !record.token || record.token->isEmpty() || !services_.platforms
        || !services_.pictures)
        return;
    QUrl picture = FacebookRoad::graphOrigin(services_.platforms->config());
    // The id is percent-encoded before it goes into the path, so an id like a/b becomes a%2Fb and
    // stays one segment.
    picture.setPath(QStringLiteral("/%1/%2/picture")
                        .arg(QLatin1String(FacebookRoad::kGraphVersion),
                             QString::fromLatin1(QUrl::toPercentEncoding(*record.userId))),
                    QUrl::StrictMode);
    QUrlQuery query;
    // QUrlQuery takes its items in encoded form; without the encoding an & in the token would
    // start a new item, and a + could be read as a space.
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(*record.token)));
    picture.setQuery(query);
    // The loader keeps the address only as a digest and strips queries from what it logs.
    services_.pictures->setImage(iconView_, picture.toString(QUrl::FullyEncoded));
}

void LivePlatformChoseInfoCell::askViewNumber()
{
    if (!services_.platforms)
        return;
    // The callback holds the record by shared pointer, so it outlives the request, while the row
    // is held only by QPointer because it may be deleted before the answer comes.
    const LivePlatformChoseInfoPtr record = platModel_;
    services_.platforms->getFacebookViewNumber(record, [self = QPointer<LivePlatformChoseInfoCell>(this), record](qint64) {
        if (!self)
            return; // the row went with its list
        self->audienceNumBtn_->setTitle(QStringLiteral(":") + QString::number(record->audienceNum));
        self->layoutParts();
    });
}

void LivePlatformChoseInfoCell::toggleChosen()
{
    if (!services_.platforms)
        return;
    LivePlatformsManager &manager = *services_.platforms;
    // The limit holds only for choosing: with totalSelectedNum at kMaxTargets a further choice is
    // refused before anything changes, but taking one back still works.
    if (!selected_ && manager.totalSelectedNum() >= kMaxTargets) {
        services_.dialogs().showToastFail(uikit::localized("livePlatformCount"));
        return;
    }
    selected_ = !selected_;
    choseBtn_->isSelected = !choseBtn_->isSelected;
    choseBtn_->refreshAppearance();
    // The record takes the choice before the manager recounts and saves, so both steps work on the
    // new value.
    if (platModel_)
        platModel_->isSelected = selected_;
    manager.refreshSelectedNum();
    if (!platModel_)
        return;
    // saveJsonToLocal stands left of the && so that it runs for each matching platform even after
    // a failure; results of false and then true still leave stored at false.
    bool stored = true;
    for (const LivePlatformChoseInfoPtr &platform : manager.allPlatformRecords)
        if (platform && sameType(platform->type(), platModel_->type()))
            stored = manager.saveJsonToLocal(*platform) && stored;
    if (!stored) {
        // The choice holds for this run; the next start of the studio reads the previous one.
        PV_LOG_ERROR("the choice of a live target could not be stored");
        services_.dialogs().showToastFail(uikit::localized("baseActionFailed"));
    }
}

void LivePlatformChoseInfoCell::copyShareLink()
{
    services_.dialogs().showToastSuccess(uikit::localized("liveCopyedShareNow"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(platModel_ && platModel_->viewAddress ? *platModel_->viewAddress : QString());
}

// The base class is not called, so none of the button's own look is drawn; the child widgets paint
// themselves over this background.
void LivePlatformChoseInfoCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), uikit::colorFromHexString("#0D2534"));
}

void LivePlatformChoseInfoCell::resizeEvent(QResizeEvent *event)
{
    uikit::BaseButton::resizeEvent(event);
    layoutParts();
}

// Places the parts along two chains: from the left the mark, picture, title, state and viewer
// count, from the right edge the delete, edit and share buttons. Positions build on parts already
// placed, so the order of the calls matters.
void LivePlatformChoseInfoCell::layoutParts()
{
    const int w = width();
    const int h = height();
    lineV_->setGeometry(25, 0, std::max(0, w - 50), 1);
    const QSize mark = imageSize(*choseBtn_);
    choseBtn_->setGeometry(8, (h - mark.height()) / 2, mark.width(), mark.height());
    iconView_->move(8 + mark.width() + 8, (h - kAvatarSize) / 2);
    const int titleHeight = 16;
    // With a mark 20 wide the picture starts at 8 + 20 + 8 = 36 and the title at 36 + 32 + 8 = 76;
    // without a picture the title takes the 36 itself.
    const QRect title = titleBesideMark_
                            ? QRect(8 + mark.width() + 8, (h - titleHeight) / 2, boundedWidth(*titleLabel_), titleHeight)
                            : QRect(iconView_->x() + kAvatarSize + 8, 10, boundedWidth(*titleLabel_), titleHeight);
    titleLabel_->setGeometry(title);
    const QSize state = imageSize(*stateBtn_);
    // QRect::center rounds down for an even height: a title from 10 with height 16 gives 17, and
    // the + 1 brings it to the true middle, 18.
    stateBtn_->setGeometry(title.x() + title.width() + 5, title.center().y() + 1 - state.height() / 2, state.width(),
                           state.height());
    const int audienceHeight = std::max(16, imageSize(*audienceNumBtn_).height());
    audienceNumBtn_->setGeometry(stateBtn_->x() + state.width() + 5,
                                 stateBtn_->y() + state.height() / 2 - audienceHeight / 2,
                                 fittingWidth(*audienceNumBtn_), audienceHeight);
    const int below = title.y() + title.height() + 6;
    detailLable_->setGeometry(title.x(), below, boundedWidth(*detailLable_), 14);
    // Shares its place with detailLable_, which configure hides when it shows this button. A
    // fitting width of 65 gives 75 and is raised to 80; 90 gives 100.
    typeBtn_->setGeometry(title.x(), below, std::max(80, fittingWidth(*typeBtn_) + 10), 20);
    const int small = kSmallButton;
    // For w = 400 this gives 374 for delete, 348 for edit and 322 for share.
    deleteBtn_->setGeometry(w - 6 - small, (h - small) / 2, small, small);
    editBtn_->setGeometry(deleteBtn_->x() - 6 - small, (h - small) / 2, small, small);
    shareBtn_->setGeometry(editBtn_->x() - 6 - small, (h - small) / 2, small, small);
}

} // namespace pravelo::live
