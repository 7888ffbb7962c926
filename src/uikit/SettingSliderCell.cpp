/*
 * Keeps a slider, a text field and two limit labels in step on one number. The slider counts whole
 * steps of the last decimal place; toSteps() and sliderValue() convert between steps and numbers.
 * Slider movement by the user goes through sliderValueChanged() and sliderReleased() to the
 * callbacks, and typed text through parseTyped() in textDidEndEditing(). Code that moves the
 * slider itself raises quiet_ meanwhile, so that the change does not come back as a user's.
 */
#include "uikit/SettingSliderCell.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <utility>

#include "uikit/SettingLanternCell.h"
#include "uikit/MacroColor.h"

namespace pravelo::uikit {


namespace {

const char *const greyText = "#949597";
const char *const fieldBorder = "#31446A";

// Steps per unit: 2 places give 100, and a negative count is treated as 0 places, giving 1.
double scaleOf(int decimalPlaces) { return std::pow(10.0, std::max(0, decimalPlaces)); }

QString fieldStyle(bool editable)
{
    // A read-only field keeps a transparent border, so its text does not shift when editing is
    // switched on.
    return QStringLiteral("QLineEdit { background: transparent; color: %1; border-radius: 8px;"
                          " border: 2px solid %2; }")
        .arg(QString::fromLatin1(greyText), editable ? QString::fromLatin1(fieldBorder) : QStringLiteral("transparent"));
}

} // namespace

SettingSliderCell::SettingSliderCell(const QString &title, const QString &unit, int decimalPlaces, double minValue,
                                     double maxValue, double value, QWidget *parent)
    : QWidget(parent),
      unit_(unit),
      decimalPlaces_(std::max(0, decimalPlaces)),
      minValue_(minValue),
      maxValue_(maxValue),
      titleLable_(settingLabel(this, 14)),
      valueLabel_(new QLineEdit(this)),
      slider_(new QSlider(Qt::Horizontal, this)),
      minLabel_(settingLabel(this, 12, colorFromHexString(greyText))),
      maxLabel_(settingLabel(this, 12, colorFromHexString(greyText)))
{
    titleLable_->setText(title);
    QFont small = QApplication::font();
    small.setPixelSize(12);
    valueLabel_->setFont(small);
    valueLabel_->setAlignment(Qt::AlignCenter);
    maxLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setCanInputValue(false);
    minLabel_->setText(displayed(minValue_));
    maxLabel_->setText(displayed(maxValue_));
    valueLabel_->setText(displayed(value));
    // The range goes first because a slider clamps its value to the range it has at that moment.
    // With 2 places, limits of 0.5 and 2 and a value of 1.25 become 50, 200 and 125.
    slider_->setRange(toSteps(minValue_), toSteps(maxValue_));
    slider_->setValue(toSteps(value));
    // Connected after the initial values are in, so construction triggers no handler.
    connect(slider_, &QSlider::valueChanged, this, [this] { sliderValueChanged(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { sliderReleased(); });
    connect(valueLabel_, &QLineEdit::editingFinished, this, [this] { textDidEndEditing(); });
    layoutParts();
}

SettingSliderCell::~SettingSliderCell()
{
    // The children are deleted by the QWidget destructor, when this class's members are already
    // gone. A signal sent then, such as editingFinished on losing focus, would run a handler on a
    // half-destroyed object.
    valueLabel_->disconnect(this);
    slider_->disconnect(this);
}

int SettingSliderCell::toSteps(double number) const
{
    // Rounds because the product can fall just short: 0.29 times 100 is slightly below 29 and
    // would be cut to 28.
    return static_cast<int>(std::lround(number * scaleOf(decimalPlaces_)));
}

double SettingSliderCell::sliderValue() const { return slider_->value() / scaleOf(decimalPlaces_); }

QString SettingSliderCell::displayed(double number) const
{
    return locale_.toString(number, 'f', decimalPlaces_) + unit_;
}

void SettingSliderCell::setGroupsDigits(bool on)
{
    locale_.setNumberOptions(on ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    minLabel_->setText(displayed(minValue_));
    maxLabel_->setText(displayed(maxValue_));
    // Rebuilt from the slider, so text still being typed is replaced.
    valueLabel_->setText(displayed(sliderValue()));
}

void SettingSliderCell::setMinValue(double value)
{
    minValue_ = value;
    // A new limit can push the slider and make it emit valueChanged at once. The earlier flag is
    // restored rather than cleared, so a call made inside another quiet section does not end it.
    const bool was = std::exchange(quiet_, true);
    slider_->setMinimum(toSteps(value));
    quiet_ = was;
    minLabel_->setText(displayed(value));
}

void SettingSliderCell::setMaxValue(double value)
{
    maxValue_ = value;
    const bool was = std::exchange(quiet_, true);
    slider_->setMaximum(toSteps(value));
    quiet_ = was;
    maxLabel_->setText(displayed(value));
}

void SettingSliderCell::setValue(double value)
{
    value_ = value;
    const bool was = std::exchange(quiet_, true);
    slider_->setValue(toSteps(value));
    quiet_ = was;
    valueLabel_->setText(displayed(value));
}

void SettingSliderCell::setCanInputValue(bool value)
{
    canInputValue_ = value;
    valueLabel_->setReadOnly(!value);
    // Without a focus policy, neither a click nor the tab key can put the cursor into a read-only
    // field.
    valueLabel_->setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus);
    valueLabel_->setStyleSheet(fieldStyle(value));
}

void SettingSliderCell::showMinMax(bool show)
{
    minLabel_->setVisible(show);
    maxLabel_->setVisible(show);
}

void SettingSliderCell::sliderValueChanged()
{
    if (quiet_)
        return;
    const double current = sliderValue();
    // The text is updated before the callbacks run, so an owner that sets its own value from one
    // of them has the last word.
    valueLabel_->setText(displayed(current));
    if (slidingCallback)
        slidingCallback(current);
    // A drag ends with the release; a click on the track or a key ends the change at once.
    if (!slider_->isSliderDown() && sliderEndCallback)
        sliderEndCallback(current);
}

void SettingSliderCell::sliderReleased()
{
    // Also reports a press and release that did not move the knob.
    if (!quiet_ && sliderEndCallback)
        sliderEndCallback(sliderValue());
}

// Reads the number at the start of the text and ignores what follows, such as the unit. With a
// comma as decimal point and a dot as group separator, "1.234,56 m" is collected as 1234.56 and
// becomes 1234.6 at one place, before the limits apply. Text without a usable number gives
// minValue.
double SettingSliderCell::parseTyped(const QString &text, const QLocale &locale, int decimalPlaces, double minValue,
                                     double maxValue)
{
    const QString decimalPoint = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QString number;
    bool seenPoint = false;
    bool seenDigit = false;
    int i = 0;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('-')) || trimmed.startsWith(locale.negativeSign())) {
        number += QLatin1Char('-');
        i = 1;
    }
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c.isDigit()) {
            number += QChar(QLatin1Char('0' + c.digitValue()));
            seenDigit = true;
        } else if (!seenPoint && trimmed.mid(i).startsWith(decimalPoint)) {
            number += QLatin1Char('.');
            seenPoint = true;
            // One less than the separator's length, because the loop adds the last step.
            i += decimalPoint.size() - 1;
        } else if (seenDigit && !seenPoint && !group.isEmpty() && trimmed.mid(i).startsWith(group)) {
            // Group separators are skipped only between the first digit and the decimal point;
            // elsewhere they end the number.
            i += group.size() - 1;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return minValue;
    bool ok = false;
    double read = number.toDouble(&ok);
    // Catches a digit string too long for a double.
    if (!ok || !std::isfinite(read))
        return minValue;
    const double scale = scaleOf(decimalPlaces);
    read = std::round(read * scale) / scale;
    // std::clamp needs ordered limits; if they are reversed, minValue wins.
    return std::clamp(read, minValue, std::max(minValue, maxValue));
}

void SettingSliderCell::textDidEndEditing()
{
    if (!canInputValue_)
        return;
    const double result = parseTyped(valueLabel_->text(), QLocale(), decimalPlaces_, minValue_, maxValue_);
    const bool was = std::exchange(quiet_, true);
    slider_->setValue(toSteps(result));
    quiet_ = was;
    // Writes the accepted number back with its unit, replacing whatever was typed.
    valueLabel_->setText(displayed(result));
    // Typing reports only the end of the change: quiet_ kept slidingCallback from running.
    if (sliderEndCallback)
        sliderEndCallback(sliderValue());
}

void SettingSliderCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void SettingSliderCell::layoutParts()
{
    const int w = width();
    const int h = height();
    auto hint = [](QWidget *view, int maxWidth) {
        const QSize size = view->sizeHint();
        return QSize(std::min(maxWidth, size.width()), std::min(60, size.height()));
    };
    const QSize title = hint(titleLable_, 200);
    titleLable_->setGeometry(0, 0, title.width(), title.height());
    // Centres the 20 high slider: at a height of 60 it starts at 20 and ends at 40.
    slider_->setGeometry(0, (h - 10) / 2 - 5, w, 20); // a 10-point track with room for the knob
    constexpr int fieldWidth = 44;
    valueLabel_->setGeometry(w - fieldWidth, 0, fieldWidth, std::max(title.height(), 20));
    const QSize low = hint(minLabel_, 200);
    minLabel_->setGeometry(0, h - low.height(), low.width(), low.height());
    const QSize high = hint(maxLabel_, 200);
    // Centred on the height of the minimum's label, so the two line up even if their heights
    // differ: 16 against 14 puts this one 1 lower.
    maxLabel_->setGeometry(w - high.width(), h - low.height() + (low.height() - high.height()) / 2, high.width(),
                           high.height());
}

} // namespace pravelo::uikit
