/*
 * Shows one camera's image model as a column of rows and turns each tap into a model change
 * followed by a command with the stored value. The constructor puts the column and the buttons
 * into a scroll area, setupUI builds the rows from the model, and showFilterArea swaps the presets
 * and the adjustments below them. Commands for the page's own camera mostly go through camera_;
 * copyAdjustments and copySwitches write to a given camera's session instead. The rows exist only
 * if a camera was there at construction, so the layout and mode code has to cope with null rows.
 */
#include "camerasettings/CameraImageSetView.h"

#include "camerasettings/SettingRows.h"
#include "devices/QVTcpDevice.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace pravelo::camerasettings {

using namespace pravelo::devices;
using uikit::CustomButton;
using uikit::SettingLanternCell;

namespace {
constexpr int kRowSpacing = 8;
constexpr int kOptionWidth = 144;
constexpr int kPresetHeight = 140;
constexpr int kAdjustmentHeight = 200;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 40;
constexpr int kButtonInset = 125;
constexpr int kButtonGap = 30;
// These values index titles_ and are the row numbers optionChosen receives, so their order has to
// match the title list in the constructor.
enum Row { kHdr, kFlicker, kFlip, kMetering, kMirror, kMode };

const QColor kClear = Qt::transparent;
QColor optionBorder() { return uikit::colorFromHexString("#2D9BFF"); }
QColor optionBack() { return uikit::colorFromHexString("#070E13"); }

// Speaks to the session it is given, which lets the copy methods reach cameras other than the
// page's own.
void send(QVTcpDevice &session, QVMsgCode code, const char *member, std::intptr_t value)
{
    session.sendMessage(QVTcpDevice::kCameraMessageType, code,
                        QJsonObject{{QLatin1String(member), static_cast<qint64>(value)}});
}

// A button whose face is its background brush (the primary button's gradient) inside its rounded
// outline.
class GradientButton : public CustomButton {
public:
    using CustomButton::CustomButton;

protected:
    // The gradient goes down first and the base class paints over it; the other way round the fill
    // would cover the title. The brush comes from the palette's Window role, where setupUI's
    // gradient is expected.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().brush(QPalette::Window));
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        CustomButton::paintEvent(event);
    }
};

// The button class is a parameter so that the plain and the gradient button share one setup. The
// radius of 20 is half of kButtonHeight, which gives fully round ends.
template <class Button = CustomButton>
CustomButton *pageButton(const QString &title, QWidget *parent)
{
    auto *button = new Button(QRect(), title, Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setAlignment(Qt::AlignHCenter);
    button->cornerRadius = 20;
    QFont font = button->font();
    font.setPixelSize(14);
    button->setFont(font);
    return button;
}
} // namespace

// filterView_ starts as an empty placeholder, so showFilterArea has a widget to take out the first
// time as well. The titles stand in the order of Row.
CameraImageSetView::CameraImageSetView(CameraSettingManager &manager, const EntityPtr &camera, QWidget *parent)
    : BaseView(QRect(0, 0, pageWidth, pageHeight), parent),
      camera_(manager, camera),
      titles_{uikit::localized("imageHdr"),       uikit::localized("imageAntlFlicker"),
              uikit::localized("imageFlip"),      uikit::localized("imageExposureMetering"),
              uikit::localized("imageMirror"),    uikit::localized("imageCameraMode")},
      stackView_(new QWidget(this)),
      stack_(new QVBoxLayout(stackView_)),
      filterView_(new QWidget(stackView_)),
      outBtn_(pageButton(uikit::localized("exit"), this)),
      allSetBtn_(pageButton<GradientButton>(uikit::localized("imageApplyAll"), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The page is taller than a dialog in the smallest main window has room for: it keeps its
    // width and scrolls when the dialog gives it less than its height.
    setFixedWidth(pageWidth);
    // One row's height is enough as a minimum; a higher one would keep the dialog from shrinking
    // the page, and the scroll area would have nothing to do.
    setMinimumHeight(kRowHeight);
    resize(pageWidth, pageHeight);
    auto *content = new QWidget();
    content->setFixedSize(pageWidth, pageHeight);
    // These parts were made as children of the page itself; they move into the content widget so
    // that they scroll with it.
    for (QWidget *part : {stackView_, static_cast<QWidget *>(outBtn_), static_cast<QWidget *>(allSetBtn_)})
        part->setParent(content);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // This has to follow setWidget, which turns the content's background filling on. With any of
    // the three filled, the translucent page would show an opaque ground.
    for (QWidget *ground : {static_cast<QWidget *>(scroll), scroll->viewport(), content})
        ground->setAutoFillBackground(false);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    setupUI();
    connect(allSetBtn_, &QAbstractButton::clicked, this, &CameraImageSetView::confirmApplyToAll);
}

void CameraImageSetView::setupUI()
{
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(kRowSpacing);
    // The stretch stays the last item: rows go in before it, and it takes the spare height so that
    // they keep to the top.
    stack_->addStretch(1);
    stackView_->setGeometry(0, 0, pageWidth, pageHeight);

    outBtn_->defaultBorderColor = outBtn_->selectedBorderColor = uikit::colorFromHexString("#3BABF5");
    outBtn_->refreshAppearance();
    connect(outBtn_, &QAbstractButton::clicked, this, [this] { uikit::AlertView::dismissAlert(this); });
    allSetBtn_->resize(kButtonWidth, kButtonHeight);
    uikit::setGradientBackground(allSetBtn_, {uikit::colorFromHexString("#5B81FF"), uikit::colorFromHexString("#84CCE6")},
                                 uikit::GradientDirection::diagonal);
    allSetBtn_->setAutoFillBackground(false); // the button paints the gradient inside its rounded outline

    const EntityPtr camera = camera_.camera();
    // The row pointers stay null on this path, and layoutButtons then places the buttons at the
    // top. Exit still works.
    if (!camera) { // nothing to show or send
        allSetBtn_->setEnabled(false);
        layoutButtons();
        return;
    }
    buildRows(*camera);
    // Needs the two cells buildRows has just made. Nothing is sent, because opening the page must
    // not change the camera's mode.
    showFilterArea(camera->imageInfo().filterType == 1 ? 1 : 0, false);
}

SettingLanternCell *CameraImageSetView::switchRow(const QString &title, bool on)
{
    SettingLanternCell *row = makeSettingRow(title, QString(), stackView_, "#FFFFFF");
    row->setRowEnabled(false); // only the switch reacts
    makeSwitch(row->rightBtn(), on);
    return row;
}

void CameraImageSetView::buildRows(QVDeviceEntity &camera)
{
    const QVDeviceImageInfo &image = camera.imageInfo();
    // Inserts just before the stretch: with only the stretch in the layout the count is 1 and the
    // row goes to index 0, the next one to index 1.
    const auto add = [this](QWidget *row) {
        row->setFixedHeight(kRowHeight);
        stack_->insertWidget(stack_->count() - 1, row);
    };
    const auto optionRow = [this](int index) {
        auto *row = new SettingButtonsCell(titles_[index], QString(), stackView_);
        row->rightButtonsClick = [this, index](int option) { optionChosen(index, option); };
        return row;
    };

    hdrRow_ = switchRow(titles_[kHdr], image.hdr == 1);
    hdrRow_->lineV()->hide();
    connect(hdrRow_->rightBtn(), &QAbstractButton::clicked, this,
            [this] { switchTapped(hdrRow_, &QVDeviceImageInfo::hdr, 6030); });
    add(hdrRow_);

    flickerRow_ = optionRow(kFlicker);
    flickerRow_->setupButtons({QStringLiteral("50hz"), QStringLiteral("60hz")},
                              {QStringLiteral("setting_single_chose"), QStringLiteral("setting_single_chose")},
                              {QStringLiteral("setting_single_chose_sel"), QStringLiteral("setting_single_chose_sel")},
                              true, kOptionWidth, kClear, kClear, kClear, Qt::AlignHCenter, 0);
    // 1 or below is 50 Hz, 2 is 60 Hz; a value above has no option.
    if (image.powerFrequence <= 2)
        flickerRow_->setSeletedIndex(image.powerFrequence <= 1 ? 0 : 1);
    add(flickerRow_);

    flipRow_ = switchRow(titles_[kFlip], image.autoFlip == 1);
    connect(flipRow_->rightBtn(), &QAbstractButton::clicked, this,
            [this] { switchTapped(flipRow_, &QVDeviceImageInfo::autoFlip, 6122); });
    add(flipRow_);

    meteringRow_ = optionRow(kMetering);
    meteringRow_->setupButtons(
        {uikit::localized("imageAverage"), uikit::localized("imageCenter"), uikit::localized("imageSpot")},
        {QStringLiteral("image_set_average"), QStringLiteral("image_set_center"), QStringLiteral("image_set_spot")},
        {QStringLiteral("image_set_average_sel"), QStringLiteral("image_set_center_sel"),
         QStringLiteral("image_set_spot_sel")},
        true, kOptionWidth, kClear, optionBorder(), optionBack(), Qt::AlignHCenter, 20);
    // The model's numbers are not the option indexes: 3 selects the third option (spot), 1 the
    // second (centre), and any other value the first (average).
    meteringRow_->setSeletedIndex(image.exposureMetering == 3 ? 2 : image.exposureMetering == 1 ? 1 : 0);
    add(meteringRow_);

    mirrorRow_ = optionRow(kMirror);
    mirrorRow_->setupButtons({QString(), QString()},
                             {QStringLiteral("image_set_mirror_h"), QStringLiteral("image_set_mirror_v")},
                             {QStringLiteral("image_set_mirror_h_sel"), QStringLiteral("image_set_mirror_v_sel")},
                             false, kOptionWidth, kClear, optionBorder(), optionBack(), Qt::AlignHCenter, 20);
    // Two separate checks rather than a choice: with hFlip and vFlip both 1, both options are set.
    if (image.hFlip == 1)
        mirrorRow_->setSeletedIndex(0);
    if (image.vFlip == 1)
        mirrorRow_->setSeletedIndex(1);
    add(mirrorRow_);

    modeRow_ = optionRow(kMode);
    modeRow_->setupButtons({uikit::localized("matSlidershowEffectAuto"), uikit::localized("imageCameraModeManu")},
                           {QStringLiteral("image_set_auto"), QStringLiteral("image_set_major")},
                           {QStringLiteral("image_set_auto_sel"), QStringLiteral("image_set_major_sel")}, true,
                           kOptionWidth, kClear, optionBorder(), optionBack(), Qt::AlignHCenter, 20);
    modeRow_->setSeletedIndex(image.filterType == 1 ? 1 : 0);
    // The adjustments have no command over a USB camera's vendor interface: no manual mode there.
    if (camera.connectType() == QVDeviceEntity::Usb)
        modeRow_->buttons()[1]->setEnabled(false);
    add(modeRow_);

    // Both cells are made up front but stay out of the layout; showFilterArea puts in the one the
    // mode needs.
    filterCell_ = new SettingImageFilterCell(uikit::localized("imageVideoFliter"), camera_, stackView_);
    filterCell_->hide();
    majorCell_ = new SettingImageMajorFileterCell(camera_, stackView_);
    majorCell_->hide();
}

// One handler for the plain on/off settings: the caller names the model field and the command that
// belongs to it. With hdr at 0 and its switch off, a tap turns the switch on, stores 1 and sends
// 6030 with state 1.
void CameraImageSetView::switchTapped(SettingLanternCell *row, std::intptr_t QVDeviceImageInfo::*field,
                                      QVMsgCode code)
{
    const bool on = flipSwitch(row->rightBtn());
    // The switch has already flipped by now; without a camera the tap changes only what is shown.
    QVDeviceImageInfo *image = camera_.imageInfo();
    if (!image)
        return;
    image->*field = on ? 1 : 0;
    camera_.send(code, QJsonObject{{QStringLiteral("state"), static_cast<qint64>(image->*field)}});
}

void CameraImageSetView::optionChosen(int row, int index)
{
    // The shared pointer is held for the whole method, so the image reference taken from it stays
    // valid through the command and the stream restart.
    const EntityPtr camera = camera_.camera();
    if (!camera)
        return;
    QVDeviceImageInfo &image = camera->imageInfo();
    switch (row) {
    case kFlicker:
        // The reverse of the reading in buildRows: option 0 stores 1 (50 Hz) and option 1 stores 2
        // (60 Hz).
        image.powerFrequence = index + 1;
        camera_.send(6016, QJsonObject{{QStringLiteral("value"), static_cast<qint64>(image.powerFrequence)}});
        camera->streamStart();
        break;
    case kMetering:
        image.transfromIndexToExposureMetering(index);
        camera_.send(6110, QJsonObject{{QStringLiteral("metering"), static_cast<qint64>(image.exposureMetering)}});
        break;
    case kMirror: {
        // The model follows the option's new state; the two options are independent.
        const bool on = mirrorRow_->buttons()[index]->isSelected;
        // Index 0 is the horizontal option, with hFlip and 6052; index 1 is the vertical one, with
        // vFlip and 6054. The reference lets both share the store and the send.
        std::intptr_t &flip = index == 0 ? image.hFlip : image.vFlip;
        flip = on ? 1 : 0;
        camera_.send(index == 0 ? 6052 : 6054, QJsonObject{{QStringLiteral("state"), static_cast<qint64>(flip)}});
        break;
    }
    case kMode:
        showFilterArea(index, true);
        break;
    default:
        break;
    }
}

// Changes the layout first and the model only afterwards, when asked to send. A mode other than 0
// or 1, or a cell that was never built, leaves everything as it was.
void CameraImageSetView::showFilterArea(int mode, bool send)
{
    QWidget *next = mode == 1 ? static_cast<QWidget *>(majorCell_) : mode == 0 ? filterCell_ : nullptr;
    if (!next)
        return;
    // Choosing the mode already shown skips the swap but still goes on to send it again. The first
    // time, the placeholder is not in the layout, and removing it there does nothing.
    if (next != filterView_) {
        stack_->removeWidget(filterView_);
        filterView_->hide();
        filterView_ = next;
        // The fixed height also sets the maximum height, which layoutButtons reads, so it has to
        // be set before that call.
        filterView_->setFixedHeight(mode == 1 ? kAdjustmentHeight : kPresetHeight);
        stack_->insertWidget(stack_->count() - 1, filterView_);
        filterView_->show();
    }
    layoutButtons();
    QVDeviceImageInfo *image = camera_.imageInfo();
    if (!send || !image)
        return;
    if (mode == 1) {
        // The type is stored before the call because copyAdjustments sends it from the model.
        // Source and target are the same camera here, so the copying is skipped and only the
        // commands go out.
        image->filterType = 1;
        if (const EntityPtr camera = camera_.camera())
            copyAdjustments(*camera);
    } else {
        // filterType holds the mode and the preset in one number: 1 stands for manual, so going
        // back to automatic means storing the preset selected in the cell.
        image->transfromIndexToFilterType(filterCell_->selectedIndex());
        camera_.send(6040, QJsonObject{{QStringLiteral("filterType"), static_cast<qint64>(image->filterType)}});
    }
}

void CameraImageSetView::layoutButtons()
{
    int bottom = 0;
    // Six rows and six gaps, the last gap being the one above the filter area: 360 + 48 = 408.
    // With the presets (140) the buttons start at 578, with the adjustments (200) at 638, where
    // they end at 678 inside the 700-high page.
    if (modeRow_)
        bottom = 6 * kRowHeight + 6 * kRowSpacing + filterView_->maximumHeight();
    const int top = bottom + kButtonGap;
    outBtn_->setGeometry(kButtonInset, top, kButtonWidth, kButtonHeight);
    // Mirrors the exit button: it starts at 720 - 125 - 220 = 375, 30 to the right of the exit
    // button's end at 345.
    allSetBtn_->setGeometry(pageWidth - kButtonInset - kButtonWidth, top, kButtonWidth, kButtonHeight);
}

void CameraImageSetView::confirmApplyToAll()
{
    auto *dialog = new uikit::AlertView();
    dialog->show(uikit::localized("baseTip"), uikit::localized("imageApplyParamToAllTovanDevice"), nullptr,
                 uikit::AlertViewTitleType::nomal, uikit::AlertViewButtonType::nomal, 0);
    // Whether the dialog found a window shows only after show(), in its parent. Without one no
    // parent would ever delete it, so it is deleted here and nothing is applied.
    if (!dialog->parent()) { // no window to ask in
        delete dialog;
        return;
    }
    applyDialog_ = dialog;
    // The handler holds the page weakly, since the page may be gone by the time the question is
    // answered.
    dialog->completionHandler = [self = QPointer<CameraImageSetView>(this)] {
        if (self)
            self->applyToAllCameras();
    };
}

void CameraImageSetView::applyToAllCameras()
{
    const EntityPtr source = camera_.camera();
    CameraSettingManager *manager = camera_.manager();
    QVConnectedService *service = manager ? manager->service() : nullptr;
    if (!source || !service)
        return;
    // The indicator runs on time alone and does not wait for the cameras' answers. Its 5 seconds
    // cover the delayed part, which starts after 1 second.
    uikit::ViewUtility::showLoadingWithTime(kApplyLoadingSeconds, [] { uikit::ViewUtility::hideLoading(); });
    for (const EntityPtr &target : service->connectedDevices()) {
        if (target == source)
            continue;
        // The copies write each target's model before looking for its session, so a camera without
        // a control connection still gets the values.
        copyAdjustments(*target);
        copySwitches(target);
    }
}

// Serves two callers: the apply flow passes another camera, the switch to manual mode passes the
// page's own.
void CameraImageSetView::copyAdjustments(QVDeviceEntity &target) const
{
    const QVDeviceImageInfo *source = camera_.imageInfo();
    if (!source)
        return;
    QVDeviceImageInfo &image = target.imageInfo();
    // For the page's own camera source and target are one object, so there is nothing to copy.
    if (&image != source) {
        image.filterType = source->filterType;
        for (int i = 0; i < SettingImageMajorFileterCell::kAdjustments; ++i) {
            // Only the adjustment's value is taken over; whatever else it holds stays the target's
            // own. That is why the automatic flag of the white balance is copied separately below.
            const auto field = SettingImageMajorFileterCell::adjustmentField(i);
            (image.*field).value = (source->*field).value;
        }
        image.white.autoWhite = source->white.autoWhite;
    }
    QVTcpDevice *session = target.tcpDevice();
    if (!session)
        return;
    // The mode goes out ahead of the values that belong to it. With a preset, say filterType 2,
    // this is the only command, because the adjustments count in manual mode alone.
    send(*session, 6040, "filterType", image.filterType);
    if (image.filterType != 1)
        return;
    // White balance goes out once, here: automatic, or its manual value.
    if (image.white.autoWhite != 0)
        send(*session, 6044, "mode", 1);
    else
        send(*session, 6012, "value", image.white.value);
    // Stops before the white balance index, since that value, or the automatic mode in its place,
    // has just been sent.
    for (int i = 0; i < SettingImageMajorFileterCell::kWhiteBalance; ++i)
        send(*session, SettingImageMajorFileterCell::adjustmentCode(i), "value",
             (image.*SettingImageMajorFileterCell::adjustmentField(i)).value);
}

// Takes the shared pointer rather than a reference because the delayed part needs a weak one made
// from it.
void CameraImageSetView::copySwitches(const EntityPtr &target) const
{
    const QVDeviceImageInfo *source = camera_.imageInfo();
    if (!source || !target)
        return;
    QVDeviceImageInfo &image = target->imageInfo();
    image.hdr = source->hdr;
    image.autoFlip = source->autoFlip;
    image.exposureMetering = source->exposureMetering;
    image.hFlip = source->hFlip;
    image.vFlip = source->vFlip;
    // Stored at once but sent later from the model, so a frequency chosen for the target during
    // the pause is the one that goes out.
    image.powerFrequence = source->powerFrequence;
    if (QVTcpDevice *session = target->tcpDevice()) {
        send(*session, 6030, "state", image.hdr);
        send(*session, 6122, "state", image.autoFlip);
        send(*session, 6110, "metering", image.exposureMetering);
        send(*session, 6052, "state", image.hFlip);
        send(*session, 6054, "state", image.vFlip);
    }
    // Tied to the camera, not the page: the page may close within the second.
    QTimer::singleShot(kFrequencyDelay, target.get(), [weak = std::weak_ptr<QVDeviceEntity>(target)] {
        // The weak pointer keeps the pending timer from prolonging the camera's life; once locked,
        // the camera stays alive until the restart has been called.
        const EntityPtr camera = weak.lock();
        if (!camera)
            return;
        // The session is looked up again because it may have gone or been replaced during the
        // pause. The stream is restarted either way, which is what a camera without a session
        // gets.
        if (QVTcpDevice *session = camera->tcpDevice())
            send(*session, 6016, "value", camera->imageInfo().powerFrequence);
        camera->streamStart();
    });
}

} // namespace pravelo::camerasettings
