#pragma once
// The picture well of the graphic editors: the user drops an image file on it or picks one in an
// open dialog; every picture passes through the crop dialog first, and only the cropped result is
// shown and handed to the owner (`complete`). While a picture is shown a bar at the bottom offers
// to pick another one or to remove it (`deleteComplete`). The well stores nothing and knows
// nothing of materials.
//
// Files are read by their content (a TIFF or GIF dropped here is taken although the dialog offers
// only PNG, BMP and JPEG), on a worker thread: a large file never freezes the window. A picture
// larger than Qt's allocation limit is refused with a failure toast before it is decoded; a file
// that does not read as a picture changes nothing and calls nothing.
//
// Threads: GUI thread, except the file read (Qt's global thread pool); its result comes back to
// the GUI thread only while the well still exists.

#include "uikit/AlertView.h"
#include "uikit/ImageCropView.h"

#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace pravelo::uikit {
class CustomButton;
} // namespace pravelo::uikit

namespace pravelo::assist {

class ImagePickView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 40;
    static constexpr int kBorderRadius = 8;
    static constexpr const char *kMimeTypes[3] = {"image/png", "image/bmp", "image/jpeg"};

    // What a file read gives: the picture, or why there is none.
    struct ReadResult {
        QImage image;
        bool tooLarge = false;
    };
    // Reads a picture file by its content; refuses one that would exceed the allocation limit.
    static ReadResult readPicture(const QString &path);

    explicit ImagePickView(QWidget *parent = nullptr);
    ~ImagePickView() override;

    // Called with the cropped picture after each confirmed crop; deleteComplete after the user
    // removed the picture. Both on the GUI thread.
    std::function<void(const QImage &)> complete;
    std::function<void()> deleteComplete;

    // The picture in the well; a null image empties it. Either way the add button and hint show
    // exactly while it is empty, the bottom bar exactly while it is not.
    const QImage &backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage &image);
    // Centred at its own size (the small graphic's well) or shrunk to fit (the full frame's).
    void setScalesToFit(bool fit);

    // The open dialog (image/png, image/bmp, image/jpeg); a chosen file is read and cropped.
    void selectImage();
    // The dialog's answer: the chosen path (read off the GUI thread, then cropped), or an empty
    // one for a cancel.
    void fileChosen(const QString &path);
    // The crop dialog for a picture; its confirm fills the well and calls `complete` once.
    void cropImage(const QImage &image);
    // The delete button: empties the well, then `deleteComplete`.
    void removeImage();

    // For tests and screenshots.
    uikit::CustomButton *pickBtn() const { return pickBtn_; }
    QWidget *tipL() const { return tipL_; }
    QWidget *bottomBar() const { return bottomBar_; }
    uikit::CustomButton *reselectBtn() const { return reselectBtn_; }
    uikit::CustomButton *deleteBtn() const { return deleteBtn_; }
    QFileDialog *fileDialog() const { return fileDialog_.data(); }
    uikit::AlertView *cropSheet() const { return cropSheet_.data(); }
    uikit::ImageCropView *cropView() const { return cropView_.data(); }
    // Reads started and not yet come back.
    int pendingReads() const { return pendingReads_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setupUI();
    void retranslate();
    void layoutChildren();
    // Reads `path` on a worker; a picture comes back to cropImage, a too-large one as a toast.
    void readThenCrop(const QString &path);

    QImage backgroundImage_;
    bool scalesToFit_ = false;
    uikit::CustomButton *pickBtn_;
    QWidget *tipL_;
    QWidget *bottomBar_;
    QWidget *separator_;
    uikit::CustomButton *reselectBtn_;
    uikit::CustomButton *deleteBtn_;
    QPointer<QFileDialog> fileDialog_;
    QPointer<uikit::AlertView> cropSheet_;
    QPointer<uikit::ImageCropView> cropView_;
    int pendingReads_ = 0;
};

} // namespace pravelo::assist
