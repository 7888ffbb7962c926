#pragma once
// The password entry: a rounded box with a lock icon, the text, a clear button and an eye button
// that switches between masked and plain display. Two fields lie in the same place, a masked and a
// plain one, and exactly one shows; every edit is checked, limited and written back into both, so
// switching never loses text. A text holding a CJK unified ideograph is refused as a whole, and the
// fields ask the input method for Latin input (an input method cannot be forced on Linux; the
// filter applies whatever arrives).

#include <QString>

#include <functional>

#include "uikit/BaseView.h"

class QLabel;
class QLineEdit;

namespace pravelo::uikit {

class CustomButton;

class PasswordTextField : public BaseView {
    Q_OBJECT
public:
    explicit PasswordTextField(const QRect &frame = {}, QWidget *parent = nullptr);

    // The most characters (as a user counts them) kept; 0 or less: no limit.
    int maxLength = 0;
    // Called after every edit, accepted or refused, and after clearing.
    std::function<void()> textDidChange;

    // The accepted text; both fields always show it.
    QString textFieldStringValue() const { return value_; }
    QLineEdit *secureTextfield() const { return secureTextfield_; }
    QLineEdit *inputTextfield() const { return inputTextfield_; }
    CustomButton *toggleButton() const { return toggleButton_; }
    CustomButton *clearButton() const { return clearButton_; }
    QLabel *lockImageView() const { return lockImageView_; }
    bool isObscuring() const { return isObscuring_; }

    static constexpr const char *backgroundColor = "#070E13";
    static constexpr const char *borderColor = "#375184";

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void updateFieldVisibility();
    void handleTextChange();
    void toggleObscuring();
    void clearText();
    void layoutSubviews();

    QLineEdit *secureTextfield_;
    QLineEdit *inputTextfield_;
    QLabel *lockImageView_ = nullptr;
    CustomButton *toggleButton_ = nullptr;
    CustomButton *clearButton_ = nullptr;
    bool isObscuring_ = false;
    QString value_;
};

} // namespace pravelo::uikit
