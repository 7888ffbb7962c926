/*
 * Draws a picture well and leads a chosen or dropped file into it. The dialog and the drop meet in
 * fileChosen; readThenCrop then decodes on a worker thread and comes back to the GUI thread to
 * open the crop sheet, and a confirmed crop fills the well and is reported through complete.
 * Removing empties the well and calls deleteComplete. Both go through setBackgroundImage, which
 * reports nothing itself, so an editor can show a stored picture with it without setting off a
 * report.
 */
#include "assist/ImagePickView.h"

#include "assist/AssistControls.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/ImageCropView.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectTextField.h"
#include "uikit/ViewUtility.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace pravelo::assist {

using uikit::localized;

namespace {
constexpr int kPickWidth = 92;
constexpr int kPickHeight = 24;
// Room on each side of the add button's title, inside its rounded frame.
constexpr int kPickTitleInset = 16;
const QColor kPickColor(0x3B, 0xAB, 0xF5);

uikit::CustomButton *barButton(QWidget *parent)
{
    auto *button = new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), parent);
    button->setAlignment(Qt::AlignCenter);
    button->refreshAppearance();
    return button;
}
} // namespace

// Runs on a worker thread, so it must touch nothing of the view. A missing file, a folder or
// undecodable data gives a null image with tooLarge false; a refused size gives tooLarge true, and
// readThenCrop shows a toast for that alone.
ImagePickView::ReadResult ImagePickView::readPicture(const QString &path)
{
    ReadResult result;
    if (!QFileInfo(path).isFile())
        return result;
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // The header's size, before anything is decoded: a picture past the limit is refused here,
    // as Qt itself would refuse it.
    const QSize size = reader.size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Reckoned at 4 bytes a pixel in 64 bits, because 30000 x 30000 x 4 is 3.6 billion and past an
    // int. With a limit of 256 MB, 10000 x 10000 needs 400,000,000 bytes against 268,435,456 and
    // is refused. A limit of 0 means none.
    if (size.isValid() && limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes) {
        PV_LOG_WARN("ImagePickView: {} is {}x{}, beyond the picture size limit; not read", path.toStdString(),
                    size.width(), size.height());
        result.tooLarge = true;
        return result;
    }
    result.image = reader.read();
    if (result.image.isNull())
        PV_LOG_INFO("ImagePickView: {} does not read as a picture: {}", path.toStdString(),
                    reader.errorString().toStdString());
    return result;
}

// Members are initialised in the order the class declares them, so bottomBar_ must stay declared
// before the separator and the two buttons that take it as parent.
ImagePickView::ImagePickView(QWidget *parent)
    : QWidget(parent),
      pickBtn_(new uikit::CustomButton(QRect(), QString(), Qt::white, Qt::white, QPixmap(), QPixmap(), this)),
      tipL_(plainLabel(QRect(), this, 13, QColor(Qt::gray), Qt::AlignCenter)),
      bottomBar_(new QWidget(this)),
      separator_(lineView(QRect(), bottomBar_, QColor(Qt::gray))),
      reselectBtn_(barButton(bottomBar_)),
      deleteBtn_(barButton(bottomBar_))
{
    setupUI();
}

ImagePickView::~ImagePickView() = default;

void ImagePickView::setupUI()
{
    setObjectName(QStringLiteral("imagePickView"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    pickBtn_->cornerRadius = 12;
    pickBtn_->setAlignment(Qt::AlignCenter);
    QFont font = pickBtn_->font();
    font.setPixelSize(14);
    pickBtn_->setFont(font);
    pickBtn_->defaultBorderColor = kPickColor;
    pickBtn_->defaultTitleColor = kPickColor;
    pickBtn_->selectedTitleColor = kPickColor;
    pickBtn_->refreshAppearance();

    // A child widget paints no background of its own without this, and the palette's translucent
    // black would not show.
    bottomBar_->setAutoFillBackground(true);
    QPalette bar = bottomBar_->palette();
    bar.setColor(QPalette::Window, QColor(0, 0, 0, qRound(0.3 * 255)));
    bottomBar_->setPalette(bar);
    bottomBar_->hide();

    connect(pickBtn_, &uikit::CustomButton::clicked, this, &ImagePickView::selectImage);
    connect(reselectBtn_, &uikit::CustomButton::clicked, this, &ImagePickView::selectImage);
    connect(deleteBtn_, &uikit::CustomButton::clicked, this, &ImagePickView::removeImage);
    retranslate();
}

void ImagePickView::retranslate()
{
    pickBtn_->setTitle(QStringLiteral("+") + localized("commonAddPicture"));
    static_cast<uikit::RectTextField *>(tipL_)->setText(localized("matDragImage"));
    reselectBtn_->setTitle(localized("matReselect"));
    deleteBtn_->setTitle(localized("baseDelete"));
    // The add button's width follows its title, so a new language needs a new layout.
    layoutChildren();
}

void ImagePickView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void ImagePickView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void ImagePickView::layoutChildren()
{
    // The add button centred, 10 above the middle, as wide as its title needs (a longer
    // translation grows it); the hint 8 below it.
    const int centreX = width() / 2;
    // In a well 278 high the button's top is 139 - 10 - 12 = 117 and the hint's is 117 + 24 + 8 =
    // 149.
    const int pickTop = height() / 2 - 10 - kPickHeight / 2;
    const int titleWidth = QFontMetrics(pickBtn_->font()).horizontalAdvance(pickBtn_->title());
    // A title 50 wide keeps the button at 92; one of 80 grows it to 112. It stops at the well's
    // width, but does not go below 92 even in a narrower well.
    const int pickWidth = std::min(std::max(kPickWidth, titleWidth + 2 * kPickTitleInset), std::max(width(), kPickWidth));
    pickBtn_->setGeometry(centreX - pickWidth / 2, pickTop, pickWidth, kPickHeight);
    const int tipWidth = std::max(width() - 16, 0);
    tipL_->setGeometry(centreX - tipWidth / 2, pickTop + kPickHeight + 8, tipWidth, 18);
    bottomBar_->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    const int middle = width() / 2;
    separator_->setGeometry(middle, (kBarHeight - 20) / 2, 1, 20);
    // Both buttons cover the column at middle, where the separator stands, so it has to be raised
    // above them at the end.
    reselectBtn_->setGeometry(0, 0, middle + 1, kBarHeight);
    deleteBtn_->setGeometry(middle, 0, width() - middle, kBarHeight);
    separator_->raise();
}

void ImagePickView::setBackgroundImage(const QImage &image)
{
    backgroundImage_ = image;
    const bool empty = image.isNull();
    bottomBar_->setVisible(!empty);
    pickBtn_->setVisible(empty);
    tipL_->setVisible(empty);
    update();
}

void ImagePickView::setScalesToFit(bool fit)
{
    scalesToFit_ = fit;
    update();
}

void ImagePickView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    // Half a pixel in on each side, the line of width 1 falls on whole pixels at the edge instead
    // of being cut by the widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBorderRadius, kBorderRadius);
    painter.fillPath(frame, Qt::black);
    if (!backgroundImage_.isNull()) {
        painter.save();
        painter.setClipPath(frame);
        QSizeF shown = backgroundImage_.size();
        // A picture that fits keeps its size unless scalesToFit_ is set: in a 495 x 278 well, 100
        // x 100 is drawn as it is, or as 278 x 278 with the flag. A larger one is shrunk either
        // way.
        if (scalesToFit_ || shown.width() > width() || shown.height() > height())
            shown.scale(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, backgroundImage_);
        painter.restore();
    }
    painter.setPen(QPen(uikit::colorFromHexString(kFrameBorder), 1));
    painter.drawPath(frame);
}

void ImagePickView::selectImage()
{
    // One dialog at a time: a second click brings the open one forward.
    if (fileDialog_) {
        fileDialog_->raise();
        return;
    }
    auto *dialog = new QFileDialog(window());
    fileDialog_ = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setMimeTypeFilters({QLatin1String(kMimeTypes[0]), QLatin1String(kMimeTypes[1]), QLatin1String(kMimeTypes[2])});
    const QPointer<ImagePickView> self(this);
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString &path) {
        if (self)
            self->fileChosen(path);
    });
    dialog->open();
}

void ImagePickView::fileChosen(const QString &path)
{
    // A folder or nothing: the well stays as it is.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    readThenCrop(path);
}

void ImagePickView::readThenCrop(const QString &path)
{
    ++pendingReads_;
    const QPointer<ImagePickView> self(this);
    (void)QtConcurrent::run([self, path] {
        ReadResult result = readPicture(path);
        // Posted to qApp, not to the view, which may be gone by then. self is followed on the GUI
        // thread alone, where widgets are deleted, so no deletion can fall between the check and
        // the use.
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result)] {
                if (!self)
                    return; // the editor closed meanwhile
                --self->pendingReads_;
                if (result.tooLarge)
                    uikit::ViewUtility::showToastFail(localized("baseActionFailed"));
                else if (!result.image.isNull())
                    self->cropImage(result.image);
            },
            Qt::QueuedConnection);
    });
}

void ImagePickView::cropImage(const QImage &image)
{
    auto *crop = new uikit::ImageCropView();
    crop->originImage = image;
    crop->image = image;
    crop->showImage();
    const QPointer<ImagePickView> self(this);
    // The well takes the picture before complete runs, so a handler finds it already shown. A null
    // crop leaves the former picture and reports nothing.
    crop->cropHandler = [self](const QImage &cropped) {
        if (!self || cropped.isNull())
            return;
        self->setBackgroundImage(cropped);
        if (self->complete)
            self->complete(cropped);
    };
    cropView_ = crop;
    auto *sheet = new uikit::AlertView();
    cropSheet_ = sheet;
    sheet->show(localized("matBackgroundImageEdit"), QString(), crop,
                uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::noButton);
}

void ImagePickView::removeImage()
{
    setBackgroundImage(QImage());
    if (deleteComplete)
        deleteComplete();
}

void ImagePickView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag is let in without a look at its data; dropEvent decides what is taken.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImagePickView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ImagePickView::dropEvent(QDropEvent *event)
{
    // The first URL only; the drop is never reported as done to the dragging side.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    fileChosen(urls.first().toLocalFile());
}

} // namespace pravelo::assist
