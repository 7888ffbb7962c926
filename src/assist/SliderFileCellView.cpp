/*
 * Shows one slideshow file as a row and loads its thumbnail without blocking the GUI thread.
 * configure sets the text at once and starts a pool task; the decoded picture travels back through
 * the application's event queue to showThumbnail, which stores it and then emits thumbnailArrived.
 * The buttons only report to the delegate, which is looked up at each click and so may be set
 * after construction.
 */
#include "assist/SliderFileCellView.h"

#include "assist/AssistControls.h"
#include "assist/MaterialContentViews.h"
#include "uikit/RectButton.h"
#include "uikit/RectTextField.h"
#include "uikit/TextUtility.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <memory>

namespace pravelo::assist {

namespace {
constexpr int kMoreRight = 20;
constexpr int kGap = 5;
constexpr int kThumbnailMargin = 2;
// Decoded no larger than a row needs (twice over for sharp screens).
constexpr QSize kDecodedSize(96, 52);

QImage decodeThumbnail(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The scaled size ignores the picture's proportions, which suits a view that stretches anyway.
    // When the format cannot tell its size beforehand, the picture is decoded at full size.
    if (reader.size().isValid())
        reader.setScaledSize(kDecodedSize);
    return reader.read();
}

// The file's text on one line, cut in the middle when it does not fit, so that the file's name at
// its end stays readable.
class FileTitleField : public uikit::RectTextField {
public:
    FileTitleField(const QRect &frame, QWidget *parent) : RectTextField(frame, parent) { uikit::setElidesText(this); }

protected:
    // Only the drawing is shortened; text() keeps the whole URL, so a wider row shows more of it
    // again.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(rect(), int(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};
} // namespace

SliderFileCellView::SliderFileCellView(QWidget *parent) : QWidget(parent)
{
    thumbnailView_ = new FilledView(FilledView::Scaling::stretch, this);
    thumbnailView_->setFill(Qt::black);
    moreButton_ = imageButton(QRect(0, 0, kButtonSide, kButtonSide), this, QStringLiteral("material_file_more"));
    moreButton_->setProperty("tag", int(moreTag));
    deleteButton_ = imageButton(QRect(0, 0, kButtonSide, kButtonSide), this, QStringLiteral("material_file_delete"));
    deleteButton_->setProperty("tag", int(deleteTag));
    titleLabel_ = makePlain(new FileTitleField(QRect(), this), QRect(), 12, QColor(219, 220, 220));

    connect(moreButton_, &uikit::RectButton::clicked, this, [this] {
        if (delegate)
            delegate->sliderFileCellViewMore(this);
    });
    connect(deleteButton_, &uikit::RectButton::clicked, this, [this] {
        // Disabled before the call because the delegate may remove this row; nothing of the row is
        // touched after it.
        deleteButton_->setEnabled(false);
        if (delegate)
            delegate->sliderFileCellViewDelete(this);
    });
}

uikit::RectButton *SliderFileCellView::buttonWithTag(int tag) const
{
    return tag == moreTag ? moreButton_ : tag == deleteTag ? deleteButton_ : nullptr;
}

void SliderFileCellView::configure(const QUrl &url)
{
    if (url.isEmpty())
        return;
    titleLabel_->setText(url.toString());
    // The pool thread only decodes; the row is looked for again on the GUI thread.
    struct Delivery {
        QPointer<SliderFileCellView> cell;
    };
    // Both lambdas share this one object, so the pool thread passes the QPointer along without
    // reading it.
    auto delivery = std::make_shared<Delivery>(Delivery{this});
    // A URL that is not a local file gives an empty path and so a null picture, which is still
    // delivered: thumbnailArrived comes in that case too.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    QThreadPool::globalInstance()->start([delivery, path] {
        QImage picture = path.isEmpty() ? QImage() : decodeThumbnail(path);
        // Posted to the application object rather than the row, since the row may be deleted while
        // the pool thread is at work.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [delivery, picture = std::move(picture)] {
                // Runs on the GUI thread, where rows are deleted, so the row cannot vanish between
                // this test and the call.
                if (delivery->cell)
                    delivery->cell->showThumbnail(picture);
            },
            Qt::QueuedConnection);
    });
}

void SliderFileCellView::showThumbnail(const QImage &picture)
{
    thumbnailView_->setImage(picture);
    // Set before the signal so that slots already see it. It means the decoding has ended, not
    // that there is a picture.
    thumbnailLoaded_ = true;
    emit thumbnailArrived();
}

// Placed from the right: in a row 400 wide the more button is at 400 - 20 - 25 = 355, the delete
// button at 355 - 5 - 25 = 325, and the title runs from 53 over 272 pixels.
void SliderFileCellView::resizeEvent(QResizeEvent *)
{
    thumbnailView_->setGeometry(0, kThumbnailMargin, kThumbnailWidth, std::max(0, height() - 2 * kThumbnailMargin));
    const int middle = (height() - kButtonSide) / 2;
    moreButton_->setGeometry(width() - kMoreRight - kButtonSide, middle, kButtonSide, kButtonSide);
    deleteButton_->setGeometry(moreButton_->x() - kGap - kButtonSide, middle, kButtonSide, kButtonSide);
    const int left = kThumbnailWidth + kGap;
    titleLabel_->setGeometry(left, 0, std::max(0, deleteButton_->x() - left), height());
}

} // namespace pravelo::assist
