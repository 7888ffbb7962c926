/*
 * Lists the connected cameras as clickable rows and gives the clicked row's camera to the material
 * being edited. reloadDevices first sees to it that there is a material, then rebuilds the rows
 * from the service's current list. Each row keeps its own camera handle, and its click reaches
 * pick as the index captured when the row was made. pick moves the mark, then asks the service
 * again before it touches the material.
 */
#include "assist/PictureInPictureViewController.h"

#include "assist/AssistControls.h"
#include "assist/CameraLiveThumbnail.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "uikit/AppImage.h"
#include "uikit/DevicePlaceholderView.h"
#include "uikit/L10n.h"
#include "uikit/RectTextField.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pravelo::assist {

namespace {
// Goes through qRound wherever it becomes a coordinate, so 32.5 is 33 pixels in the layout.
constexpr double kSide = 32.5;
constexpr int kPreviewWidth = 200;
constexpr int kPreviewMargin = 20;
constexpr int kMarkSide = 20;
constexpr int kMarkRight = 32;
const QColor kLineColor(49, 68, 106);
const QColor kGround(10, 23, 31);

const char *markName(bool selected) { return selected ? "setting_single_chose_sel" : "setting_single_chose"; }
} // namespace

PictureInPictureCellView::PictureInPictureCellView(QWidget *parent)
    : QWidget(parent),
      videoView_(new CameraLiveThumbnail(QRect(qRound(kSide), kPreviewMargin, kPreviewWidth, kHeight - 2 * kPreviewMargin),
                                         this)),
      nameTextField_(plainLabel(QRect(), this, 14, QColor(219, 220, 220), Qt::AlignRight | Qt::AlignVCenter)),
      selectedImageView_(new QLabel(this)),
      divider_(lineView(QRect(), this, kLineColor))
{
    // The children are placed with kHeight, not height(), so the row must not be stretched by its
    // layout.
    setFixedHeight(kHeight);
    selectedImageView_->setScaledContents(true);
    // selected_ is already false; the call is needed to put the unselected mark's picture into the
    // label.
    setSelected(false);
}

void PictureInPictureCellView::setModel(const devices::EntityPtr &camera)
{
    model_ = camera;
    videoView_->showCamera(camera.get());
    nameTextField_->setText(camera ? camera->deviceShortName() : QString());
}

void PictureInPictureCellView::setSelected(bool selected)
{
    selected_ = selected;
    selectedImageView_->setPixmap(uikit::appImage(QLatin1String(markName(selected))));
}

QString PictureInPictureCellView::markImage() const { return QLatin1String(markName(selected_)); }
QString PictureInPictureCellView::name() const { return nameTextField_->text(); }

void PictureInPictureCellView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must still be inside the row, so dragging off it before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    // Still uses this row after the signal, so a slot on clicked must not delete the row directly.
    QWidget::mouseReleaseEvent(event);
}

void PictureInPictureCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laid out from both ends, the name filling what is left. In a row 560 wide the mark starts at
    // 560 - 32 - 20 = 508; a thumbnail at 33 and 200 wide puts the name at 241, with 508 - 8 - 241
    // = 259 pixels. The clamps to 0 keep a narrow row from getting negative widths.
    const int markLeft = width() - kMarkRight - kMarkSide;
    selectedImageView_->setGeometry(markLeft, (kHeight - kMarkSide) / 2, kMarkSide, kMarkSide);
    const int nameLeft = videoView_->geometry().right() + 1 + 8;
    nameTextField_->setGeometry(nameLeft, (kHeight - 17) / 2, std::max(0, markLeft - 8 - nameLeft), 17);
    divider_->setGeometry(qRound(kSide), kHeight - 2, std::max(0, width() - 2 * qRound(kSide)), 1);
}

PictureInPictureViewController::PictureInPictureViewController(devices::QVConnectedService *connected, QWidget *parent)
    : MaterialDetailViewController(output::QVStreamMaterialOverlay::kPictureInPicture, parent),
      connectedService_(connected)
{
    setObjectName(QStringLiteral("pictureInPictureEditor"));
    const int lineWidth = kWidth - 2 * qRound(kSide);
    auto *title = plainLabel(QRect(qRound(kSide), 31, lineWidth, 19), this, 16, Qt::white);
    title->setText(uikit::localized("matCameraDesc"));
    lineView(QRect(qRound(kSide), 31 + 19 + 18, lineWidth, 1), this, kLineColor);

    QPalette ground = palette();
    ground.setColor(QPalette::Window, kGround);
    const ScrollingList list = scrollingList(this, ground);
    const int listTop = 31 + 19 + 18 + 1;
    list.scrollView->setGeometry(0, listTop, kWidth, kHeight - listTop);
    tableView_ = list.tableView;

    emptyView_ = new uikit::DevicePlaceholderView(QRect(0, 0, 160, 180), this);
    // The view is 180 high, so taking off 90 centres it and the further 25 puts its middle
    // slightly above the page's. It is made after the list and therefore lies on top of it.
    emptyView_->move((kWidth - 160) / 2, kHeight / 2 - 25 - 90);
    emptyView_->setText(uikit::localized("camEmptyView"));
    emptyView_->hide();
}

void PictureInPictureViewController::reloadDevices()
{
    ensureMaterial();
    // connectedService_ is a QPointer, so a service destroyed in the meantime counts as no
    // cameras.
    const std::vector<devices::EntityPtr> cameras =
        connectedService_ ? connectedService_->connectedDevices() : std::vector<devices::EntityPtr>{};
    emptyView_->setVisible(cameras.empty());
    // The rows are deleted at once, not with deleteLater, so this must not be called from a row's
    // own click. Deleting a row also takes it out of the layout.
    for (PictureInPictureCellView *row : rows_)
        delete row;
    rows_.clear();
    auto *layout = qobject_cast<QVBoxLayout *>(tableView_->layout());
    for (const devices::EntityPtr &camera : cameras) {
        auto *row = new PictureInPictureCellView(tableView_);
        row->setModel(camera);
        // Read before the push_back, so it is the position the row is about to get. It stays right
        // because rows are only ever replaced all together.
        const int index = static_cast<int>(rows_.size());
        connect(row, &PictureInPictureCellView::clicked, this, [this, index] { pick(index); });
        // Inserting at the index keeps the cameras' order and stays ahead of anything the layout
        // already held.
        layout->insertWidget(index, row);
        rows_.push_back(row);
    }
}

void PictureInPictureViewController::pick(int row)
{
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    selectedIndex_ = row;
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setSelected(static_cast<int>(i) == row);
    // Null both without a material and for a material of another kind; the mark has moved by then,
    // but nothing else happens.
    auto *pip = dynamic_cast<output::QVStreamMaterialPictureInPicture *>(material.get());
    const devices::EntityPtr &camera = rows_[static_cast<size_t>(row)]->model();
    if (!pip || !camera || !connectedService_)
        return;
    // The row's own camera, and only while it is still connected: a removed camera's row never
    // hands the material another camera.
    const std::vector<devices::EntityPtr> cameras = connectedService_->connectedDevices();
    if (std::find(cameras.begin(), cameras.end(), camera) == cameras.end())
        return;
    pip->setDeviceEntity(camera.get());
    pip->selectedRow = row;
}

} // namespace pravelo::assist
