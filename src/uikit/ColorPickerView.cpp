/*
 * Lets the user pick a colour and an opacity with a square, two sliders, number fields and a strip
 * of saved colours. choseColor and alpha hold the current choice; the controls write them in
 * callbacks and then refresh the other controls, and bindCallbacks decides which ones. The rows
 * below the sliders are placed from the opacity slider's lower edge, so the sliders must be
 * created first. The choice is reported only by the confirm button, while saved colours are read
 * from the user defaults at construction and written back when one is added.
 */
#include "uikit/ColorPickerView.h"

#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "platform/UserDefaults.h"
#include "uikit/AlertView.h"
#include "uikit/ColorSlider.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/PopoverView.h"
#include "uikit/StepTextField.h"
#include "uikit/ViewExtensions.h"

namespace pravelo::uikit {

namespace {

constexpr int kMargin = 10;
constexpr int kSliderHeight = 14;
constexpr int kFieldHeight = 20;
constexpr int kFieldFontSize = 12;
constexpr int kButtonHeight = 30;
constexpr int kSwatchSide = 20;
constexpr double kCircleRadius = 5;
// Indexes into textfileds_, so the order must match the labels in setupTextFields.
enum Field { red, green, blue, opacity, hex };

// A fraction as 0..255, cut and not rounded; a hair of tolerance keeps 128 / 255 at 128 after the
// round trip through a double.
int fractionToByte(double fraction)
{
    // 0.5 * 255 = 127.5 gives 127. Without the tolerance a product that lands just under a whole
    // number would lose one.
    return static_cast<int>(std::trunc(fraction * 255 + 1e-7));
}

// A colour component as 0..255, cut from its exact 16-bit value (13 / 255 stays 13).
int componentToByte(quint16 component)
{
    // 13 is held in 16 bits as 13 * 257 = 3341, and 3341 * 255 / 65535 is exactly 13. The largest
    // product, 65535 * 255, fits in 32 bits.
    return static_cast<int>(static_cast<unsigned>(component) * 255u / 65535u);
}

// The usual colours as stored, when the stored value is a list of strings.
std::optional<QStringList> storedUsualColors(const QVariant &stored)
{
    // Both list types are accepted. One item that is not a string rejects the whole list, and the
    // caller then keeps the default colours; an empty list is accepted and leaves the strip empty.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList colors;
    for (const QVariant &item : stored.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        colors.append(item.toString());
    }
    return colors;
}

// The strip of usual colours: one row that scrolls sideways under the wheel or a trackpad.
class SwatchStrip : public QScrollArea {
public:
    explicit SwatchStrip(QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        makeTransparent(this);
    }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // A trackpad's pixel distance is used as it is; an ordinary wheel notch of 120 becomes 30
        // pixels.
        const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
        // A vertical wheel also moves the strip sideways, as the vertical distance is used when
        // there is no horizontal one.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
        event->accept();
    }
};

} // namespace

// ------------------------------------------------------------------------------------ the square

ColorPicker::ColorPicker(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
}

void ColorPicker::setSaturation(double saturation)
{
    saturation_ = saturation;
    update();
}

void ColorPicker::setBrightness(double brightness)
{
    brightness_ = brightness;
    update();
}

void ColorPicker::setHue(double hue)
{
    hue_ = hue;
    update();
}

// The inverse of colorAt: saturation grows to the right and brightness upwards. In a square of
// 280, saturation 0.25 and brightness 0.75 put the circle at (70, 70).
QPointF ColorPicker::circleCenter() const
{
    const double x = std::clamp(width() * saturation_, 0.0, static_cast<double>(width()));
    const double y = std::clamp(height() * (1 - brightness_), 0.0, static_cast<double>(height()));
    return {x, y};
}

// Besides returning the colour, this moves the circle by storing the new saturation and
// brightness. Points outside the square, which a drag can reach, are clamped to its edge: x past
// the right side gives saturation 1, y above the top gives brightness 1. A side of zero length
// gives 0 instead of a division by zero.
QColor ColorPicker::colorAt(const QPointF &point)
{
    const double W = width(), H = height();
    saturation_ = W > 0 ? std::clamp(point.x(), 0.0, W) / W : 0.0;
    brightness_ = H > 0 ? std::clamp(H - point.y(), 0.0, H) / H : 0.0;
    update();
    return QColor::fromHsvF(static_cast<float>(hue_.value_or(0)), static_cast<float>(saturation_),
                            static_cast<float>(brightness_))
        .toRgb();
}

// Only the mouse leads to colorChosen. The setters just repaint, so updateHSBPicker can use them
// without being called back.
void ColorPicker::choose(const QPointF &point)
{
    const QColor color = colorAt(point);
    if (colorChosen)
        colorChosen(color);
}

void ColorPicker::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        choose(event->position());
}

void ColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        choose(event->position());
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    // Two layers make the square: white to the pure hue from left to right, then black that is
    // opaque at the bottom and clear at the top. Together they show at each point the colour that
    // colorAt returns for it.
    QLinearGradient saturation(QPointF(0, bounds.height() / 2), QPointF(bounds.width(), bounds.height() / 2));
    saturation.setColorAt(0, Qt::white);
    saturation.setColorAt(1, QColor::fromHsvF(static_cast<float>(hue_.value_or(0)), 1, 1));
    painter.fillRect(bounds, saturation);
    QLinearGradient brightness(QPointF(bounds.width() / 2, bounds.height()), QPointF(bounds.width() / 2, 0));
    brightness.setColorAt(0, QColor(0, 0, 0, 255));
    brightness.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(bounds, brightness);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circleCenter(), kCircleRadius, kCircleRadius);
}

// ---------------------------------------------------------------------------------- the chooser

QStringList ColorPickerView::defaultUsualColors()
{
    return {QStringLiteral("#000000"), QStringLiteral("#131415"), QStringLiteral("#FFFFFF"), QStringLiteral("#ED213E"),
            QStringLiteral("#2081D6"), QStringLiteral("#2D9DFF"), QStringLiteral("#3ACAE0"), QStringLiteral("#3AD5ED"),
            QStringLiteral("#97FF94"), QStringLiteral("#A6EEA4"), QStringLiteral("#A89305"), QStringLiteral("#BBA308"),
            QStringLiteral("#B302D7"), QStringLiteral("#C304EA")};
}

ColorPickerView::ColorPickerView(QWidget *parent)
    : BaseView(QRect(0, 0, 300, 500), parent), usualColors_(defaultUsualColors())
{
    const QVariant stored = platform::UserDefaults::standard().value(QString::fromLatin1(usualColorsKey));
    if (const auto colors = storedUsualColors(stored))
        usualColors_ = colors->mid(0, maxUsualColors);

    // At a width of 300 the square takes 10 to 290 and the sliders start at y = 306 and 340. The
    // opacity slider ends at 354, which puts the fields at 374, the buttons at 434 and the strip
    // at 474, ending at 494 of 500.
    const int W = width();
    picker_ = new ColorPicker(QRect(kMargin, kMargin, W - 2 * kMargin, W - 2 * kMargin), this);
    hueSlider_ = new ColorSlider(QRect(kMargin, W + 6, W - 2 * kMargin, kSliderHeight), this);
    alphaSlider_ = new ColorSlider(QRect(kMargin, W + 40, W - 2 * kMargin, kSliderHeight), this);
    alphaSlider_->colorType = ColorSlider::ColorType::alpha;
    alphaSlider_->layoutLayers();

    setupTextFields();
    setupButtons();
    setupCollectionView();
    bindCallbacks();
    updateRGBFields();
    updateHSBPicker();
}

void ColorPickerView::setupTextFields()
{
    // At a width of 300 this is 270 / 5 - 5 = 49. With a step of 53 the fields start at 10, 63,
    // 116, 169 and 222, and the hex field is 20 wider than the others.
    const double f = (width() - 30) / 5.0 - 5;
    const int top = alphaSlider_->geometry().bottom() + 1 + 20;
    int x = kMargin;
    const QStringList labels = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("Alpha"),
                                QStringLiteral("Hex")};
    for (const QString &text : labels) {
        const bool isHex = text == labels.last();
        const int fieldWidth = static_cast<int>(f) + (isHex ? 20 : 0);
        auto *field = new StepTextField(QRect(x, top, fieldWidth, kFieldHeight), this);
        QFont font = field->textField()->font();
        font.setPixelSize(kFieldFontSize); // "#FFFFFF" fits the narrow hex field
        field->textField()->setFont(font);
        field->setValue(1);
        if (isHex)
            field->setShowStep(false);
        textfileds_.append(field);

        QLabel *label = whiteLabel(this);
        label->setAlignment(Qt::AlignCenter);
        label->setText(text);
        const QSize size = label->sizeHint();
        label->setGeometry(x + (fieldWidth - size.width()) / 2, top + kFieldHeight + 10, size.width(), size.height());
        x += static_cast<int>(f) + 4;
    }
}

void ColorPickerView::setupButtons()
{
    const double b = (width() - 50) / 3.0;
    const int top = alphaSlider_->geometry().bottom() + 1 + 80;
    double x = kMargin;
    // The order of the keys is the meaning of the index in handleButton: 0 cancels, 1 saves the
    // colour, 2 confirms.
    for (const LocalizedString &key : {L10n::baseCancel, L10n::matColorCommon, L10n::baseConfirm}) {
        auto *button = new CustomButton(QRect(static_cast<int>(x), top, static_cast<int>(b), kButtonHeight),
                                        key.text(), Qt::white, Qt::white, QPixmap(), QPixmap(), this);
        button->setAlignment(Qt::AlignHCenter);
        const int index = static_cast<int>(buttons_.size());
        connect(button, &CustomButton::clicked, this, [this, index] { handleButton(index); });
        buttons_.append(button);
        x = static_cast<int>(x + 10 + b);
    }
}

void ColorPickerView::setupCollectionView()
{
    collectionView_ = new SwatchStrip(this);
    const int top = alphaSlider_->geometry().bottom() + 1 + 120;
    collectionView_->setGeometry(kMargin, top, width() - 2 * kMargin, kSwatchSide);
    strip_ = new QWidget();
    // The scroll area takes ownership of the strip. It does not resize it, so reloadSwatches has
    // to set the strip's size to match the number of colours.
    collectionView_->setWidget(strip_);
    reloadSwatches();
}

void ColorPickerView::reloadSwatches()
{
    // The swatches are deleted at once, which works because this runs from setup and from the save
    // button. Called from a swatch's own click, it would destroy the sender while its signal is
    // still running.
    qDeleteAll(swatches_);
    swatches_.clear();
    strip_->resize(static_cast<int>(usualColors_.size()) * kSwatchSide, kSwatchSide);
    for (int i = 0; i < usualColors_.size(); ++i) {
        auto *swatch = new PopoverCollectionItem(strip_);
        swatch->setGeometry(i * kSwatchSide, 0, kSwatchSide, kSwatchSide);
        swatch->setBackgroundColor(colorFromHexString(usualColors_[i]));
        // The click carries a position in usualColors_, so the swatches must be rebuilt whenever
        // that list changes.
        connect(swatch, &PopoverCollectionItem::clicked, this, [this, i] { selectSwatch(i); });
        // Children added to a parent that is already visible stay hidden until shown, as happens
        // when a colour is saved.
        swatch->show();
        swatches_.append(swatch);
    }
}

void ColorPickerView::bindCallbacks()
{
    alphaSlider_->colorChosen = [this](double fraction, const QColor &) {
        alpha = fraction;
        updateAlphaField();
    };
    hueSlider_->colorChosen = [this](double, const QColor &color) {
        choseColor = color.toRgb();
        updateRGBFields();
        updateHSBPicker();
    };
    // updateHSBPicker is left out here on purpose: a grey or black carries no hue, so reading the
    // colour back would set the hue to 0 and turn the square red in the middle of a drag.
    picker_->colorChosen = [this](const QColor &color) {
        choseColor = color.toRgb();
        updateRGBFields();
    };
    const auto rgbChanged = [this](double) {
        choseColor = QColor(textfileds_[red]->value(), textfileds_[green]->value(), textfileds_[blue]->value());
        updateHSBPicker();
    };
    textfileds_[red]->valueChanged = rgbChanged;
    textfileds_[green]->valueChanged = rgbChanged;
    textfileds_[blue]->valueChanged = rgbChanged;
    textfileds_[opacity]->valueChanged = [this](double value) {
        alphaSlider_->setDoubleValue(value / 255);
        alpha = value / 255;
        updateAlphaField();
    };
}

void ColorPickerView::setField(int index, int value)
{
    textfileds_[index]->setValue(value);
}

void ColorPickerView::updateRGBFields()
{
    const QRgba64 rgba = choseColor.toRgb().rgba64();
    setField(red, componentToByte(rgba.red()));
    setField(green, componentToByte(rgba.green()));
    setField(blue, componentToByte(rgba.blue()));
    textfileds_[hex]->textField()->setText(hexString(choseColor));
}

void ColorPickerView::updateHSBPicker()
{
    const QColor hsv = choseColor.toHsv();
    const double hue = std::max(0.0f, hsv.hsvHueF()); // a grey has no hue: Qt says -1
    hueSlider_->setDoubleValue(hue);
    picker_->setHue(hue);
    picker_->setSaturation(hsv.hsvSaturationF());
    picker_->setBrightness(hsv.valueF());
}

void ColorPickerView::updateAlphaField()
{
    // No opacity has been set yet, so the slider and the field stay as they are; confirming in
    // this state reports 1.0.
    if (!alpha)
        return;
    alphaSlider_->setDoubleValue(*alpha);
    setField(opacity, fractionToByte(*alpha));
}

void ColorPickerView::handleButton(int index)
{
    switch (index) {
    case 0:
        AlertView::dismissAlert(this);
        break;
    case 1: {
        // The new colour goes first and the last one drops off once the list exceeds
        // maxUsualColors. Duplicates are not filtered, so saving a colour twice shows it twice.
        usualColors_.prepend(hexString(choseColor));
        usualColors_ = usualColors_.mid(0, maxUsualColors);
        reloadSwatches();
        auto &defaults = platform::UserDefaults::standard();
        defaults.setValue(QString::fromLatin1(usualColorsKey), usualColors_);
        defaults.sync();
        break;
    }
    case 2:
        // The handler runs before the dialog is dismissed, and dismissAlert closes only on the
        // next loop turn, so this view is not destroyed inside its own button's click.
        if (colorChosen)
            colorChosen(choseColor, alpha.value_or(1.0));
        AlertView::dismissAlert(this);
        break;
    default:
        break;
    }
}

void ColorPickerView::selectSwatch(int index)
{
    if (index < 0 || index >= usualColors_.size())
        return;
    // Only the colour changes; the opacity chosen before is kept.
    choseColor = colorFromHexString(usualColors_[index]);
    updateRGBFields();
    updateHSBPicker();
}

} // namespace pravelo::uikit
