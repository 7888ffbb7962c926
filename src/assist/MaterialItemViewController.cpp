/*
 * Builds a scrollable grid of tiles from one static table and reports the chosen one. A table row
 * becomes a model, a tile at a computed place and a connection carrying the row's index to
 * selectItem, which drops repeats and calls tapBlock. The models and tiles are appended together,
 * so one index serves the table, both vectors and the callback.
 */
#include "assist/MaterialItemViewController.h"

#include "assist/AssistControls.h"
#include "platform/Log.h"
#include "uikit/AppImage.h"
#include "uikit/L10n.h"
#include "uikit/LayerView.h"
#include "uikit/RectTextField.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

namespace pravelo::assist {

namespace {
// The grid: section insets, the gaps between lines, and two columns sharing the free width.
constexpr int kInsetTop = 32;
constexpr int kInsetSide = 32;
constexpr int kLineSpacing = 16;
constexpr int kColumns = 2;
constexpr int kIconSide = 24;

QPoint tileOrigin(int index)
{
    const int free = MaterialItemViewController::kWidth - 2 * kInsetSide - kColumns * MaterialViewItem::kWidth;
    const int gap = free / (kColumns - 1);
    const int column = index % kColumns;
    const int line = index / kColumns;
    return {kInsetSide + column * (MaterialViewItem::kWidth + gap),
            kInsetTop + line * (MaterialViewItem::kHeight + kLineSpacing)};
}
} // namespace

MaterialViewItem::MaterialViewItem(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    auto *ground = new uikit::LayerView(this);
    ground->setBackground(QColor(17, 61, 79));
    ground->setCornerRadius(8);
    // The ground is inset by 8 at the left, top and right but ends flush with the tile's bottom:
    // 292 x 56 inside 308 x 64.
    ground->setGeometry(8, 8, kWidth - 16, kHeight - 8);
    // Applies to the ground's children too, so a press on the icon or a label reaches the tile
    // itself.
    ground->setAttribute(Qt::WA_TransparentForMouseEvents);
    bgView_ = ground;
    const int groundWidth = ground->width();
    const int groundHeight = ground->height();
    iconView_ = new QLabel(ground);
    iconView_->setGeometry(16, (groundHeight - kIconSide) / 2, kIconSide, kIconSide);
    iconView_->setScaledContents(true);
    // Text starts at 55, leaving labels 227 wide. The title covers 12 to 29 and the description
    // starts at 30, so the two do not overlap.
    const int textLeft = 16 + kIconSide + 15;
    titleLabel_ = plainLabel(QRect(textLeft, 12, groundWidth - textLeft - 10, 17), ground, 14, Qt::white);
    subtitleLabel_ = plainLabel(QRect(textLeft, groundHeight - 10 - 16, groundWidth - textLeft - 10, 16), ground, 12,
                                QColor(148, 149, 151));
}

void MaterialViewItem::setModel(const MaterialItemModel &model)
{
    iconView_->setPixmap(model.icon);
    titleLabel_->setText(model.title);
    subtitleLabel_->setText(model.subtitle);
}

QString MaterialViewItem::title() const { return titleLabel_->text(); }
QString MaterialViewItem::subtitle() const { return subtitleLabel_->text(); }

void MaterialViewItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even when the pointer has left it;
    // releasing outside the tile therefore cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    // Receivers of clicked run before this call, so the tile must outlive them: an owner closing
    // the chooser from tapBlock has to delete it later, not on the spot.
    QWidget::mouseReleaseEvent(event);
}

// Row order is part of the contract: the row's position is the index handed to tapBlock as the
// material type. Reordering rows changes what a click means.
const std::vector<MaterialItemViewController::Tile> &MaterialItemViewController::tiles()
{
    // The description keys of the small and the full-frame graphic do not share their titles'
    // stems: "matImageDesc" describes the small graphic (a logo), "matGraphicDesc" the picture
    // over the whole output. The translations follow the keys' use here.
    static const std::vector<Tile> table{
        {"material_item_small_graphics", "matGraphicType", "matImageDesc"},
        {"material_item_text_font", "matTextType", "matTextDesc"},
        {"material_item_full_frame_graphics", "matImageType", "matGraphicDesc"},
        {"material_item_slideshow", "matSlidershowType", "matSlidershowDesc"},
        {"material_item_picture_in_picture", "matCameraType", "matCameraDesc"},
    };
    return table;
}

MaterialItemViewController::MaterialItemViewController(QWidget *parent) : BaseViewController(parent)
{
    setObjectName(QStringLiteral("materialChooser"));
    setFixedSize(kWidth, kHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(10, 23, 31));
    setPalette(palette);
    setAutoFillBackground(true);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setGeometry(rect());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *grid = new QWidget();
    grid->setPalette(palette);
    grid->setAutoFillBackground(true);
    scroll->viewport()->setPalette(palette);

    // Follows the lowest tile edge. QRect::bottom() is top + height - 1, hence the + 1 below; five
    // tiles end at 192 + 64 = 256.
    int bottom = 0;
    for (const Tile &tile : tiles()) {
        MaterialItemModel model;
        model.title = uikit::localized(tile.titleKey);
        model.subtitle = uikit::localized(tile.subtitleKey);
        model.icon = uikit::appImage(QLatin1String(tile.icon));
        // Taken before the push, so it is the new model's own position; the click handler keeps a
        // copy.
        const int index = static_cast<int>(dataArray_.size());
        dataArray_.push_back(model);
        auto *item = new MaterialViewItem(grid);
        item->move(tileOrigin(index));
        item->setModel(model);
        connect(item, &MaterialViewItem::clicked, this, [this, index] { selectItem(index); });
        items_.push_back(item);
        bottom = std::max(bottom, item->geometry().bottom() + 1);
    }
    // Never shorter than the chooser, so the grid's colour covers the area below the last tile.
    // The scroll area then takes ownership of the grid.
    grid->resize(kWidth, std::max(bottom, kHeight));
    scroll->setWidget(grid);
}

MaterialItemViewController::~MaterialItemViewController()
{
    PV_LOG_DEBUG("MaterialItemViewController release");
}

void MaterialItemViewController::selectItem(int index)
{
    if (index < 0 || index >= static_cast<int>(dataArray_.size()) || index == selectedIndex_)
        return;
    // Stored before the callback, so a nested call with the same index stops at the check above.
    // It starts at -1, which lets the first click on any tile through.
    selectedIndex_ = index;
    if (tapBlock)
        tapBlock(index, dataArray_[static_cast<size_t>(index)].title);
}

} // namespace pravelo::assist
