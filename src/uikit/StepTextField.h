#pragma once
// A small number entry: an editable field with a stepper on its right inside a thin grey rounded
// frame. Typing keeps digits only and clamps the number to [minValue, maxValue]; the stepper moves
// it by one over 0 .. 255, wrapping at both ends. Both report the new number through valueChanged;
// a number set in code reports nothing.

#include <QWidget>

#include <functional>

#include "uikit/BaseView.h"

class QLineEdit;

namespace pravelo::uikit {

// Two arrows, up and down, that step a whole number through a range and wrap at its ends.
class StepperView : public QWidget {
    Q_OBJECT
public:
    explicit StepperView(QWidget *parent = nullptr);

    double minValue = 0;
    double maxValue = 255;
    double increment = 1;
    bool valueWraps = true;

    double value() const { return value_; }
    void setValue(double value);
    void stepUp();
    void stepDown();

    static constexpr int kWidth = 15;

signals:
    // A click moved the value (the stepper's action).
    void stepped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void step(double delta);
    double value_ = 0;
};

class StepTextField : public BaseView {
    Q_OBJECT
public:
    explicit StepTextField(const QRect &frame = {}, QWidget *parent = nullptr);

    QLineEdit *textField() const { return textField_; }
    StepperView *stepper() const { return stepper_; }

    // Told every new number from typing (clamped) or stepping.
    std::function<void(double)> valueChanged;

    int value() const { return value_; }
    // Shows the number and moves the stepper to it; reports nothing.
    void setValue(int value);
    double minValue = 0;
    double maxValue = 255;
    bool showStep() const { return showStep_; }
    // False hides the stepper, lets the field fill the view inset by 2 and stops filtering typing.
    void setShowStep(bool show);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void handleTextChange();
    void stepperValueChanged();
    void layoutSubviews();

    QLineEdit *textField_;
    StepperView *stepper_;
    int value_ = 0;
    bool showStep_ = true;
};

} // namespace pravelo::uikit
