#pragma once
// The add-material chooser: a 696 x 448 grid of five tiles (308 x 64, two columns), one per kind
// of overlay material in type order, each with an icon, a title and a one-line description. A
// click on a tile reports its index (the material type) and title through tapBlock; the owner
// closes the chooser and opens the kind's editor. The chooser creates and stores nothing, and a
// tile shows no selected look.
//
// Threads: GUI thread only.

#include "uikit/BaseView.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <vector>

class QLabel;

namespace pravelo::uikit {
class RectTextField;
}

namespace pravelo::assist {

struct MaterialItemModel {
    QPixmap icon;
    QString title;
    QString subtitle;
};

// One tile: a rounded ground with the icon, the title and the description.
class MaterialViewItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 308;
    static constexpr int kHeight = 64;

    explicit MaterialViewItem(QWidget *parent = nullptr);
    void setModel(const MaterialItemModel &model);

    QString title() const;
    QString subtitle() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *bgView_;
    QLabel *iconView_;
    uikit::RectTextField *titleLabel_;
    uikit::RectTextField *subtitleLabel_;
};

class MaterialItemViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    static constexpr int kWidth = 696;
    static constexpr int kHeight = 448;
    // The icon, title key and description key of each tile, in type order.
    struct Tile {
        const char *icon;
        const char *titleKey;
        const char *subtitleKey;
    };
    static const std::vector<Tile> &tiles();

    explicit MaterialItemViewController(QWidget *parent = nullptr);
    ~MaterialItemViewController() override;

    const std::vector<MaterialItemModel> &dataArray() const { return dataArray_; }
    const std::vector<MaterialViewItem *> &items() const { return items_; }
    // A click on tile `index`: reported once, unless it is the tile already selected.
    void selectItem(int index);
    int selectedIndex() const { return selectedIndex_; }

    std::function<void(int index, const QString &title)> tapBlock;

private:
    std::vector<MaterialItemModel> dataArray_;
    std::vector<MaterialViewItem *> items_;
    int selectedIndex_ = -1;
};

} // namespace pravelo::assist
