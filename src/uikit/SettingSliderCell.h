#pragma once
// The labelled slider of the settings pages: title top left, the value with its unit top right
// (optionally typed), the slider across the middle, minimum and maximum at the bottom. Owners hear
// the value while the slider moves and once when a change is finished (mouse released, a keyboard
// step, or a typed value applied). The row stores nothing itself.

#include <QLocale>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace pravelo::uikit {

class SettingSliderCell : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(double)>;

    SettingSliderCell(const QString &title, const QString &unit, int decimalPlaces, double minValue,
                      double maxValue, double value, QWidget *parent = nullptr);
    // The field loses its focus while the children go, after this part is gone: it is not heard.
    ~SettingSliderCell() override;

    Callback slidingCallback;
    Callback sliderEndCallback;

    QString unit() const { return unit_; }
    int decimalPlaces() const { return decimalPlaces_; }
    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    // The value last set by the owner; user changes leave it alone.
    double value() const { return value_; }
    // Moves the slider and rewrites the value text; no callback runs.
    void setValue(double value);
    bool canInputValue() const { return canInputValue_; }
    void setCanInputValue(bool value);
    // Hides the minimum and maximum texts.
    void showMinMax(bool show);
    // Whether the numbers shown group their digits as the user's locale does (on at first); off
    // for raw device values, which read as one number (4600, not 4,600). Rewrites the texts, the
    // value as the slider stands.
    void setGroupsDigits(bool on);

    // The number the slider stands at now.
    double sliderValue() const;
    // The number as shown: the user's locale with decimalPlaces() fraction digits (and its digit
    // groups unless they are turned off), then the unit.
    QString displayed(double number) const;
    // What a typed text means: its leading number in `locale` (group separators ignored, one
    // decimal separator), rounded to the fraction digits and kept in range; no number gives the
    // minimum.
    static double parseTyped(const QString &text, const QLocale &locale, int decimalPlaces, double minValue,
                             double maxValue);

    QLabel *titleLable() const { return titleLable_; }
    QLineEdit *valueLabel() const { return valueLabel_; }
    QSlider *slider() const { return slider_; }
    QLabel *minLabel() const { return minLabel_; }
    QLabel *maxLabel() const { return maxLabel_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int toSteps(double number) const;
    void sliderValueChanged();
    void sliderReleased();
    void textDidEndEditing();
    void layoutParts();

    QString unit_;
    QLocale locale_;
    int decimalPlaces_;
    double minValue_;
    double maxValue_;
    double value_ = 10;
    bool canInputValue_ = false;
    bool quiet_ = false;
    QLabel *titleLable_;
    QLineEdit *valueLabel_;
    QSlider *slider_;
    QLabel *minLabel_;
    QLabel *maxLabel_;
};

} // namespace pravelo::uikit
