#pragma once
// The picture row of the feedback form: up to five chosen pictures as 48 x 48 thumbnails in the
// order of choosing, each with a delete button, and an add button after them that hides while
// the row is full. Pictures are kept at full size for the upload. Main thread only.

#include <QImage>
#include <QList>
#include <QString>

#include "uikit/BaseView.h"

namespace pravelo::uikit {
class CustomButton;
}

namespace pravelo::shell {

class FeedbackAddImageView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int thumbnailSize = 48;
    static constexpr int spacing = 16;
    static constexpr int deleteSize = 16;

    explicit FeedbackAddImageView(QWidget *parent = nullptr);

    int maxCount() const { return maxCount_; }
    const QList<QImage> &images() const { return images_; }

    // Opens the picture chooser (png, jpg, jpeg, tiff, bmp, svg); a chosen readable picture is
    // added. Returns when the chooser has closed.
    void pickImage();
    // Adds the picture in `path` when it reads as an image and the row is not full; false otherwise.
    bool addImageFile(const QString &path);
    // Removes the picture at `index` (nothing for an index out of range).
    void removeImage(int index);

    uikit::CustomButton *addImageBtn() const { return addImageBtn_; }
    // The thumbnails in order; each has its delete button as its only CustomButton child.
    const QList<uikit::CustomButton *> &thumbnails() const { return thumbnails_; }
    static uikit::CustomButton *deleteButtonOf(uikit::CustomButton *thumbnail);

signals:
    // The picture list changed (after every add or removal, and the row is already rebuilt).
    void imagesChanged(const QList<QImage> &images);

private:
    void publish();
    void reloadImages();

    int maxCount_ = 5;
    QList<QImage> images_;
    QList<uikit::CustomButton *> thumbnails_;
    uikit::CustomButton *addImageBtn_;
};

} // namespace pravelo::shell
