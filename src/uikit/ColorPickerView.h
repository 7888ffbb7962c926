#pragma once
// The colour chooser of the material editors. ColorPicker is a square showing, for one hue, every
// saturation from left to right and every brightness from bottom to top, with a circle at the
// chosen point. ColorPickerView holds the square, hue and opacity sliders, red, green, blue,
// opacity and hex fields, Cancel / add-to-usual / Confirm buttons and a strip of usual colours
// kept in the user-defaults store. It reports the colour and opacity only on Confirm.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "uikit/BaseView.h"

class QScrollArea;

namespace pravelo::uikit {

class ColorSlider;
class CustomButton;
class PopoverCollectionItem;
class StepTextField;

class ColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit ColorPicker(const QRect &frame = {}, QWidget *parent = nullptr);

    double saturation() const { return saturation_; }
    void setSaturation(double saturation);
    double brightness() const { return brightness_; }
    void setBrightness(double brightness);
    std::optional<double> hue() const { return hue_; }
    void setHue(double hue);
    // Receives the colour under the mouse while the user clicks or drags.
    std::function<void(const QColor &)> colorChosen;

    // The circle's centre: on the bounds, saturation along x, brightness upwards.
    QPointF circleCenter() const;
    // Chooses the point (clamped into the square) and answers its colour.
    QColor colorAt(const QPointF &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void choose(const QPointF &point);

    double saturation_ = 1.0;
    double brightness_ = 1.0;
    std::optional<double> hue_;
};

class ColorPickerView : public BaseView {
    Q_OBJECT
public:
    // A 300 x 500 chooser with the usual colours read from the user-defaults store.
    explicit ColorPickerView(QWidget *parent = nullptr);

    // The colour being edited (opaque RGB); set it, then call updateRGBFields and updateHSBPicker.
    QColor choseColor = Qt::red;
    // The opacity being edited, 0 to 1; set it, then call updateAlphaField.
    std::optional<double> alpha;
    // Receives choseColor and alpha on Confirm.
    std::function<void(const QColor &, double)> colorChosen;

    ColorPicker *picker() const { return picker_; }
    ColorSlider *hueSlider() const { return hueSlider_; }
    ColorSlider *alphaSlider() const { return alphaSlider_; }
    // R, G, B, Alpha, Hex.
    const QList<StepTextField *> &textfileds() const { return textfileds_; }
    const QList<CustomButton *> &buttons() const { return buttons_; }
    QScrollArea *collectionView() const { return collectionView_; }
    QList<PopoverCollectionItem *> swatches() const { return swatches_; }
    QStringList usualColors() const { return usualColors_; }

    void updateRGBFields();
    void updateHSBPicker();
    void updateAlphaField();
    // 0 Cancel, 1 add the colour to the usual ones, 2 Confirm.
    void handleButton(int index);
    // Chooses the usual colour at `index` as a click on its swatch does.
    void selectSwatch(int index);

    static constexpr const char *usualColorsKey = "ColorPickerView_usualColors";
    // The usual colours kept, newest first.
    static constexpr int maxUsualColors = 50;
    static QStringList defaultUsualColors();

private:
    void setupTextFields();
    void setupButtons();
    void setupCollectionView();
    void bindCallbacks();
    void reloadSwatches();
    void setField(int index, int value);

    ColorPicker *picker_;
    ColorSlider *hueSlider_;
    ColorSlider *alphaSlider_;
    QList<StepTextField *> textfileds_;
    QList<CustomButton *> buttons_;
    QScrollArea *collectionView_ = nullptr;
    QWidget *strip_ = nullptr;
    QList<PopoverCollectionItem *> swatches_;
    QStringList usualColors_;
};

} // namespace pravelo::uikit
