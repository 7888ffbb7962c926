#pragma once
// One row of the material page (88 high): a card with the material's picture (for a
// picture-in-picture, its camera's live picture), the name of its kind (in the language of the
// moment) and four buttons: edit,
// delete, lock and show/hide. The row belongs to one material for its whole life and changes
// nothing itself: each button is reported to the page with the row, whose material the page acts
// on. After a lock or show/hide click the button keeps the state the click gave it.
//
// The picture follows the material's overlayImage, read again four times a second (the material
// sends no change notice) and at once when the row is configured.
//
// Threads: GUI thread, except the picture-in-picture camera's frames (its "device.entity" thread),
// which are drawn there and kept as the material's last frame.

#include "output/material/QVStreamMaterialOverlay.h"

#include <QWidget>

#include <memory>

class QLabel;
class QTimer;

namespace pravelo::uikit {
class RectButton;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class CameraLiveThumbnail;
class MaterialStorageCellView;

class MaterialStorageCellViewDelegate {
public:
    virtual ~MaterialStorageCellViewDelegate() = default;
    virtual void cellViewDidClickEdit(MaterialStorageCellView *row) = 0;
    virtual void cellViewDidClickDelete(MaterialStorageCellView *row) = 0;
    virtual void cellViewDidChangeLocked(MaterialStorageCellView *row, bool locked) = 0;
    virtual void cellViewDidChangeVisible(MaterialStorageCellView *row, bool visible) = 0;
};

class MaterialStorageCellView : public QWidget {
    Q_OBJECT
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    static constexpr int kHeight = 88;
    // The name key of each material type; empty for a type outside 0-4.
    static const char *nameKey(std::uint64_t type);

    explicit MaterialStorageCellView(QWidget *parent = nullptr);
    ~MaterialStorageCellView() override;

    // Fills the row from its material, once.
    void configure(const MaterialPtr &material);
    const MaterialPtr &material() const { return material_; }

    MaterialStorageCellViewDelegate *delegate = nullptr;

    // What the row shows, for the page and its tests.
    uikit::RectButton *editButton() const { return editButton_; }
    uikit::RectButton *deleteButton() const { return deleteButton_; }
    uikit::RectButton *lockButton() const { return lockButton_; }
    uikit::RectButton *visibleButton() const { return visibleButton_; }
    QString title() const;
    const QImage &coverImage() const { return cover_; }
    CameraLiveThumbnail *videoView() const { return videoView_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The kind's name follows the language switch.
    void changeEvent(QEvent *event) override;

private:
    void layoutCard();
    void retitle();
    // Shows the material's overlayImage when it changed.
    void refreshCover();

    MaterialPtr material_;
    QWidget *card_;
    QLabel *coverImageView_;
    CameraLiveThumbnail *videoView_ = nullptr;
    uikit::RectTextField *titleTextField_;
    QWidget *separator_;
    QWidget *buttonBar_;
    uikit::RectButton *editButton_;
    uikit::RectButton *deleteButton_;
    uikit::RectButton *lockButton_;
    uikit::RectButton *visibleButton_;
    QTimer *coverTimer_;
    QImage cover_;
    qint64 coverKey_ = -1;
};

} // namespace pravelo::assist
