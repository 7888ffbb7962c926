/*
 * Keeps a list of full-size pictures and a row of child buttons that mirrors it. The file chooser
 * and a direct path both end in addImageFile, and each accepted change to the list goes through
 * publish, which rebuilds the row before it tells listeners. Thumbnails are not updated in place:
 * reloadImages discards the row and derives positions and indices afresh from images_.
 */
#include "shell/FeedbackAddImageView.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QPointer>

#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"

namespace pravelo::shell {

using uikit::CustomButton;

namespace {

CustomButton *imageButton(const QPixmap &image, QWidget *parent)
{
    return new CustomButton(QRect(), QString(), Qt::white, Qt::white, image, QPixmap(), parent);
}

// The picture stretched into a square thumbnail.
QPixmap thumbnailOf(const QImage &picture, int side)
{
    return QPixmap::fromImage(picture.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

FeedbackAddImageView::FeedbackAddImageView(QWidget *parent)
    : BaseView(parent),
      addImageBtn_(imageButton(uikit::appImage(QStringLiteral("more_feedback_add")), this))
{
    connect(addImageBtn_, &QAbstractButton::clicked, this, [this] { pickImage(); });
    reloadImages();
}

CustomButton *FeedbackAddImageView::deleteButtonOf(CustomButton *thumbnail)
{
    return thumbnail->findChild<CustomButton *>(QString(), Qt::FindDirectChildrenOnly);
}

void FeedbackAddImageView::pickImage()
{
    // Qt's own chooser: the same on every desktop, and it stays inside the studio's windows.
    QFileDialog dialog(window(), QString(), QString(),
                       QStringLiteral("Images (*.png *.jpg *.jpeg *.tiff *.bmp *.svg)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // exec() runs its own event loop, in which this view can be deleted, so the guard is tested
    // before any member is touched.
    QPointer<FeedbackAddImageView> self(this);
    if (dialog.exec() != QDialog::Accepted || !self || dialog.selectedFiles().isEmpty())
        return;
    addImageFile(dialog.selectedFiles().constFirst());
}

bool FeedbackAddImageView::addImageFile(const QString &path)
{
    if (images_.size() >= maxCount_)
        return false;
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways is kept and shown
    // upright.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    images_.append(picture);
    publish();
    return true;
}

void FeedbackAddImageView::removeImage(int index)
{
    if (index < 0 || index >= images_.size())
        return;
    images_.removeAt(index);
    publish();
}

void FeedbackAddImageView::publish()
{
    reloadImages();
    emit imagesChanged(images_);
}

void FeedbackAddImageView::reloadImages()
{
    // Deleting a thumbnail also deletes its delete button at once, which is why that button's
    // click is queued: run directly, it would destroy the button inside its own signal.
    qDeleteAll(thumbnails_);
    thumbnails_.clear();
    int x = 0;
    for (int i = 0; i < images_.size(); ++i) {
        auto *thumbnail = imageButton(thumbnailOf(images_.at(i), thumbnailSize), this);
        thumbnail->cornerRadius = 8;
        thumbnail->setGeometry(x, 0, thumbnailSize, thumbnailSize);
        auto *remove = imageButton(uikit::appImage(QStringLiteral("more_feedback_del")), thumbnail);
        remove->setGeometry(thumbnailSize - deleteSize, 0, deleteSize, deleteSize);
        // The row is rebuilt on every change, so the index stays that of this thumbnail.
        connect(remove, &QAbstractButton::clicked, this, [this, i] { removeImage(i); }, Qt::QueuedConnection);
        // A child created while its parent is already visible stays hidden until it is shown.
        thumbnail->show();
        thumbnails_.append(thumbnail);
        x += thumbnailSize + spacing;
    }
    // Each slot is 48 + 16 = 64 wide, so with two pictures the add button sits at x = 128.
    addImageBtn_->setGeometry(x, 0, thumbnailSize, thumbnailSize);
    addImageBtn_->setVisible(images_.size() < maxCount_);
}

} // namespace pravelo::shell
