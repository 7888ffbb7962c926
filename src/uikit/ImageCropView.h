#pragma once
// The dialog in which a picked picture is turned and cropped to the output's 16:9 shape before it
// becomes an overlay background. It sits in an AlertView; confirming hands the crop to
// `cropHandler` and closes that dialog, cancelling closes it without a result.

#include <QImage>

#include <functional>

#include "uikit/BaseView.h"

namespace pravelo::uikit {

class CustomButton;
class ResizeImageView;

class ImageCropView : public BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 680;

    explicit ImageCropView(QWidget *parent = nullptr);

    std::function<void(const QImage &)> cropHandler;
    QImage originImage; // as picked; reset returns to it
    QImage image;       // as turned now; what showImage shows

    // Shows `image` fitted and centred in the black square, with a fresh crop frame.
    void showImage();
    // Turns the shown picture a quarter counter-clockwise.
    void rotate();

    QWidget *imageBackView() const { return imageBackView_; }
    ResizeImageView *imageView() const { return imageView_; }
    CustomButton *rotateBtn() const { return rotateBtn_; }
    CustomButton *resetBtn() const { return resetBtn_; }
    CustomButton *confirmBtn() const { return confirmBtn_; }
    CustomButton *cancleBtn() const { return cancleBtn_; }

private:
    void setupUI();
    void bindActions();

    QWidget *imageBackView_;
    ResizeImageView *imageView_;
    CustomButton *rotateBtn_;
    CustomButton *resetBtn_;
    CustomButton *confirmBtn_;
    CustomButton *cancleBtn_;
};

} // namespace pravelo::uikit
