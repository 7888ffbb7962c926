/*
 * Builds the settings page that offers either one director time for all cameras or a card with its
 * own switch and time for each camera. The constructor makes the mode buttons, applies the stored
 * mode, then builds both views and shows the matching one. The cameras are listed once, at
 * construction, and each card writes its changes straight to its camera and then to the camera
 * service. All cards share one thumbnail sink, which the destructor detaches and takes back from
 * every listed camera.
 */
#include "shell/SettingDirectorView.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "devices/StudioSettings.h"
#include "output/render/VideoRenderingView.h"
#include "shell/DirectorThumbnails.h"
#include "shell/SettingLanternView.h"
#include "shell/SettingSliderCell.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

namespace pravelo::shell {

namespace L10n = uikit::L10n;
using uikit::colorFromHexString;
using uikit::CustomButton;

namespace {

// Bounds in seconds for the shared slider and for each camera's own, so a time runs from 3 seconds
// to 10 minutes.
constexpr int minTime = 3;
constexpr int maxTime = 600;

CustomButton *modeButton(const QString &title, QWidget *parent)
{
    auto *button = new CustomButton(QRect(), title, Qt::white, colorFromHexString("#3BABF5"),
                                    uikit::appImage(QStringLiteral("setting_single_chose")),
                                    uikit::appImage(QStringLiteral("setting_single_chose_sel")), parent);
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    return button;
}

// Caps each side by itself: a hint of 260 x 18 under limits of 200 and 20 gives 200 x 18.
QSize boundedHint(const QWidget *view, int maxWidth, int maxHeight)
{
    const QSize hint = view->sizeHint();
    return {std::min(hint.width(), maxWidth), std::min(hint.height(), maxHeight)};
}

} // namespace

SettingDirectorView::SettingDirectorView(devices::StudioSettings &settings, devices::QVConnectedService *cameras,
                                         QWidget *parent)
    : BaseSettingView(parent), settings_(settings), cameras_(cameras),
      thumbnails_(std::make_shared<DirectorThumbnails>())
{
    setupUI();
    // A stored 1 selects the mode with a time per camera, any other value the shared one. The two
    // views do not exist yet, so switchMode skips them and their visibility is set below. The call
    // also stores the mode again, as 0 or 1.
    switchMode(settings_.directorUnify() == 1 ? singleBtn_ : unifiedBtn_);
    setupUnifiedView();
    setupSingleView();
    // The list shown is the one of now; the mode decides which view shows.
    unifiedView_->setVisible(selectedBtn_ == unifiedBtn_);
    singleView_->setVisible(selectedBtn_ == singleBtn_);
}

SettingDirectorView::~SettingDirectorView()
{
    // A frame in flight finds no view; the cameras drop the sink on their own threads.
    thumbnails_->detachAll();
    // listed_ holds shared pointers, so each camera that was given the sink still exists here to
    // give it back.
    for (const devices::EntityPtr &camera : listed_)
        camera->removeDelegate(thumbnails_);
}

void SettingDirectorView::setupUI()
{
    unifiedBtn_ = modeButton(L10n::globalSetDirectorUnified.text(), this);
    singleBtn_ = modeButton(L10n::globalSetDirectorSignal.text(), this);
    detailLabel_ = settingLabel(this, 12);
    detailLabel_->setWordWrap(true);
    for (CustomButton *button : {unifiedBtn_, singleBtn_})
        connect(button, &QAbstractButton::clicked, this, [this, button] { switchMode(button); });
}

void SettingDirectorView::resizeEvent(QResizeEvent *event)
{
    // layoutPage starts from the title line's geometry, so the base class handles the new size
    // first.
    BaseSettingView::resizeEvent(event);
    layoutPage();
}

void SettingDirectorView::layoutPage()
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 here and below: a line
    // at y 50 and 1 high has bottom 50, so the buttons start at 76.
    const int top = titleLine()->geometry().bottom() + 1 + 25;
    const QSize unified = boundedHint(unifiedBtn_, 200, 20);
    unifiedBtn_->setGeometry(25, top, unified.width(), 20);
    const QSize single = boundedHint(singleBtn_, 200, 20);
    singleBtn_->setGeometry(unifiedBtn_->geometry().right() + 1 + 30, top, single.width(), 20);
    const int detailTop = unifiedBtn_->geometry().bottom() + 1 + 20;
    // The height follows the wrapped text, up to 30, so everything below moves when the mode
    // changes the text. That is why switchMode lays the page out again.
    detailLabel_->setGeometry(25, detailTop, 400, std::min(30, detailLabel_->heightForWidth(400)));
    // The views get all that is left: with the label's bottom at 150 in a page 600 high, they
    // start at 151 and are 449 high.
    const QRect below(0, detailLabel_->geometry().bottom() + 1, width(), height() - detailLabel_->geometry().bottom() - 1);
    if (unifiedView_) {
        unifiedView_->setGeometry(below);
        unifiedTime_->setGeometry(25, 25, width() - 50, 90);
    }
    if (singleView_)
        singleView_->setGeometry(below);
}

void SettingDirectorView::switchMode(CustomButton *button)
{
    // The first call has no earlier button to clear. A click on the button already selected flips
    // it here and again below, so it ends up selected still.
    if (selectedBtn_) {
        selectedBtn_->isSelected = !selectedBtn_->isSelected;
        selectedBtn_->refreshAppearance();
    }
    selectedBtn_ = button;
    button->isSelected = !button->isSelected;
    button->refreshAppearance();
    const bool unified = button == unifiedBtn_;
    if (unifiedView_)
        unifiedView_->setVisible(unified);
    if (singleView_)
        singleView_->setVisible(!unified);
    detailLabel_->setText(unified ? L10n::globalSetDirectorUnifiedTip.text() : L10n::globalSetDirectorSignalTip.text());
    // Stored as 0 for the shared time and 1 for a time per camera, the values the constructor
    // reads back.
    settings_.setDirectorUnify(unified ? 0 : 1);
    layoutPage();
}

void SettingDirectorView::setupUnifiedView()
{
    unifiedView_ = new QWidget(this);
    unifiedTime_ = new SettingSliderCell(L10n::globalSetDirectorTime.text(), QStringLiteral("s"), 0, minTime, maxTime,
                                         static_cast<double>(settings_.directorTime()), unifiedView_);
    unifiedTime_->setCanInputValue(true);
    // The callback holds the settings, not the page. The cast drops the fraction, so 12.7 is
    // stored as 12.
    unifiedTime_->sliderEndCallback = [settings = &settings_](double value) {
        settings->setDirectorTime(static_cast<std::int64_t>(value));
    };
}

void SettingDirectorView::setupSingleView()
{
    singleView_ = new QScrollArea(this);
    singleView_->setFrameShape(QFrame::NoFrame);
    singleView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    singleView_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent because setWidget below takes ownership of it.
    auto *list = new QWidget();
    // Without a camera service the list stays empty and the page shows no cards.
    if (cameras_)
        listed_ = cameras_->connectedDevices();
    int y = 0;
    for (const devices::EntityPtr &camera : listed_) {
        DirectorCameraCard card = makeCard(camera, list);
        // The card is 10 lower than its row, which leaves a gap of 10 before the next one.
        card.card->setGeometry(0, y, cardWidth, rowHeight - 10);
        cards_.append(card);
        y += rowHeight;
    }
    // The list has no layout, so its size is set by hand from the rows placed; the scroll area
    // scrolls by that size.
    list->resize(cardWidth, y);
    singleView_->setWidget(list);
}

// Makes one camera's card with its picture, name and time slider, all children of the card, and
// connects them to the camera. The caller only has to place the card, since the parts have fixed
// places inside it.
DirectorCameraCard SettingDirectorView::makeCard(const devices::EntityPtr &camera, QWidget *list)
{
    DirectorCameraCard parts;
    parts.card = new CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), list);
    parts.card->defaultBorderColor = colorFromHexString("#31446A");
    parts.card->selectedBorderColor = colorFromHexString("#3BABF5");
    parts.card->cornerRadius = 8;
    parts.card->isSelected = camera->directorOpen();
    parts.card->refreshAppearance();
    // The callbacks hold the camera weakly, so they add no owner and do nothing once it is gone.
    // The service is held as a plain pointer and must outlive the page.
    const std::weak_ptr<devices::QVDeviceEntity> held = camera;
    QPointer<CustomButton> card(parts.card);
    devices::QVConnectedService *cameras = cameras_;
    connect(parts.card, &QAbstractButton::clicked, this, [card, held, cameras] {
        const devices::EntityPtr alive = held.lock();
        if (!card || !alive)
            return;
        // The card is flipped and redrawn first, then the camera takes the new state, and only
        // then is the service told, so that it is passed a camera already changed.
        card->isSelected = !card->isSelected;
        card->refreshAppearance();
        alive->setDirectorOpen(card->isSelected);
        if (cameras)
            cameras->updateDevice(*alive);
    });

    // The card's picture is entered before the page becomes the camera's consumer.
    parts.thumbnail = new output::VideoRenderingView(parts.card);
    // The card is rowHeight - 10 high; taking off another 16 leaves a margin of 8 above and below
    // the picture.
    parts.thumbnail->setGeometry(8, 8, 155, rowHeight - 10 - 16);
    parts.thumbnail->setupMetalView(QRect(0, 0, ThumbnailSlot::width, ThumbnailSlot::height));
    // The slot is looked up by the camera's address, which is how one sink can serve all the
    // cards.
    thumbnails_->slotFor(camera.get())->attach(parts.thumbnail);
    camera->setDelegate(thumbnails_);

    parts.name = new CustomButton(QRect(), camera->deviceShortName(), Qt::white, Qt::white,
                                  uikit::appImage(QStringLiteral("setting_camera_icon")), QPixmap(), parts.card);
    const QSize name = boundedHint(parts.name, 200, 200);
    parts.name->setGeometry(8 + 155 + 8, 8, name.width(), name.height());
    // The name is a button too and would swallow clicks; passing them through lets a click on it
    // switch the card.
    parts.name->setAttribute(Qt::WA_TransparentForMouseEvents);

    parts.time = new SettingSliderCell(L10n::globalSetDirectorTime.text(), QStringLiteral("s"), 0, minTime, maxTime,
                                       static_cast<double>(camera->directorTime()), parts.card);
    parts.time->setCanInputValue(true);
    QFont small = parts.time->titleLable()->font();
    small.setPixelSize(12);
    parts.time->titleLable()->setFont(small);
    // The card is narrow: its value and range take the small size.
    small.setPixelSize(10);
    // The explicit element type turns each pointer into a QWidget *, so the parts need not share a
    // more specific type.
    for (QWidget *part : std::initializer_list<QWidget *>{parts.time->valueLabel(), parts.time->minLabel(), parts.time->maxLabel()})
        part->setFont(small);
    const int left = 8 + 155 + 8;
    const int top = parts.name->geometry().bottom() + 1 + 10;
    // The slider starts at x 171, right of the picture, and fills the rest of the card with a
    // margin of 10 at the right and the bottom.
    parts.time->setGeometry(left, top, cardWidth - left - 10, rowHeight - 10 - 10 - top);
    parts.time->sliderEndCallback = [held, cameras](double value) {
        const devices::EntityPtr alive = held.lock();
        if (!alive)
            return;
        // Cut to whole seconds as for the shared time, and set before the service is told, as with
        // the card's switch.
        alive->setDirectorTime(static_cast<qint64>(value));
        if (cameras)
            cameras->updateDevice(*alive);
    };
    return parts;
}

} // namespace pravelo::shell
