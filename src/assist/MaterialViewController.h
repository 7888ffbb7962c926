#pragma once
// The material page (the assist panel's third tab): one row per overlay material of the material
// service, in the service's order, rebuilt at every "MaterialServiceNumberChanged". Adding goes
// through the kind chooser and the kind's editor, at most five materials; a row's buttons edit,
// delete, lock and show or hide its own material (the row holds it: never a material found by
// position). A strip warns while a connected camera streams directly to a live platform.
//
// Sheets: confirm hands the editor's material to the service (add or update; the output pane's
// handlers store its records). Cancel or close really cancels: an edited material is put back as
// it was stored (the pane's restoreMaterial, a picture-in-picture also on its former camera) and a
// new one is let go, off any camera it was shown from.
//
// Delete removes the material's records (the kind's data access, in one transaction), then its
// picture file, named exactly after its id (nothing else in the data folder), and always takes it
// off the service; a failed database deletion is logged and told, and the file is then kept for
// the records that remain. Lock and visibility are stored in the common record when there is one
// and always reach the service, so the view and the output follow the button.
//
// Threads: GUI thread only; the service's and the connected cameras' notices are queued to it.

#include "assist/MaterialDetailViewController.h"
#include "assist/MaterialItemViewController.h"
#include "assist/MaterialPaneHooks.h"
#include "assist/MaterialStorageCellView.h"
#include "devices/QVConnectedService.h"
#include "output/material/MaterialService.h"
#include "storage/MaterialDao.h"
#include "storage/MaterialFullFrameGraphicsDao.h"
#include "storage/MaterialPictureInPictureDao.h"
#include "storage/MaterialSlideshowDao.h"
#include "storage/MaterialSmallGraphicsDao.h"
#include "storage/MaterialTextFontDao.h"
#include "uikit/AlertView.h"
#include "uikit/BaseView.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;
class QScrollArea;

namespace pravelo::uikit {
class CustomButton;
class RectButton;
} // namespace pravelo::uikit

namespace pravelo::assist {

struct MaterialListEnvironment {
    output::MaterialService *service = nullptr;        // the studio's; outlives the page
    devices::QVConnectedService *connected = nullptr;  // the studio's cameras; none when null
    std::function<void(const QString &message)> showToastFail; // ViewUtility's when empty
};

class MaterialViewController : public uikit::BaseViewController, public MaterialStorageCellViewDelegate {
    Q_OBJECT
public:
    using MaterialPtr = std::shared_ptr<output::QVStreamMaterialOverlay>;

    static constexpr int kMaxMaterials = 5;
    static constexpr int kTipHeight = 30;
    static constexpr const char *kBackground = "#0D2534";

    explicit MaterialViewController(MaterialListEnvironment environment, QWidget *parent = nullptr);
    ~MaterialViewController() override;

    // The output pane that owns the display views and the records (held weakly).
    void setOutputPane(std::weak_ptr<MaterialPaneHooks> pane) { pane_ = std::move(pane); }

    // One new row per material of the service.
    void reloadData();
    const std::vector<MaterialStorageCellView *> &rows() const { return rows_; }

    // The add button: the chooser, or the "matMaxCount" toast with five materials.
    void addButtonClicked();
    // The chooser's report: its sheet closes and the editor of that type opens.
    void openNewMaterialEditor(int index, const QString &title);
    // Shows the living warning exactly while some connected camera streams directly.
    void refreshLivingTip();

    // MaterialStorageCellViewDelegate
    void cellViewDidClickEdit(MaterialStorageCellView *row) override;
    void cellViewDidClickDelete(MaterialStorageCellView *row) override;
    void cellViewDidChangeLocked(MaterialStorageCellView *row, bool locked) override;
    void cellViewDidChangeVisible(MaterialStorageCellView *row, bool visible) override;

    // The editor of a material type: the small-graphic, text, full-frame and picture-in-picture
    // editors, and for the other kinds a bare page that makes no material.
    static MaterialDetailViewController *makeEditor(std::uint64_t type, devices::QVConnectedService *connected);

    // For tests and screenshots.
    uikit::RectButton *addButton() const { return addBtn_; }
    QWidget *livingTipView() const { return deviceLivingTipView_; }
    QScrollArea *scrollView() const { return scrollView_; }
    uikit::AlertView *chooserSheet() const { return chooserSheet_.data(); }
    MaterialItemViewController *chooser() const { return chooser_.data(); }
    uikit::AlertView *editorSheet() const { return editorSheet_.data(); }
    MaterialDetailViewController *editor() const { return editor_.data(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildView();
    void bindNotifications();
    void retranslate();
    void showMaterialTypeChooser();
    // Shows the editor in a sheet; `existing` is the listed material being edited, else null.
    void showEditor(MaterialDetailViewController *editor, const QString &title, const MaterialPtr &existing);
    void storeEditorMaterial(const MaterialPtr &material, bool updating);
    // The sheet closed without a confirm.
    void cancelEditor(const MaterialPtr &material, const MaterialPtr &existing, devices::QVDeviceEntity *storedCamera);
    void restoreMaterial(const MaterialPtr &material);
    // The material's records, by its kind's data access; false when the database refused.
    bool deleteRecords(const MaterialPtr &material);
    // Lock or visibility: the material, its common record when there is one, and the service.
    void applyToggle(MaterialStorageCellView *row, bool on, void (output::QVStreamMaterialOverlay::*set)(bool),
                     bool storage::MaterialBaseEntity::*column,
                     void (output::MaterialService::*tell)(const MaterialPtr &));
    // The row's material while the service still lists it.
    MaterialPtr listedMaterial(MaterialStorageCellView *row) const;
    void toastFail(const QString &message) const;

    MaterialListEnvironment env_;
    std::weak_ptr<MaterialPaneHooks> pane_;
    storage::MaterialDao materialDao_;
    storage::MaterialSmallGraphicsDao materialSmallGraphicsDao_;
    storage::MaterialTextFontDao materialTextFontDao_;
    storage::MaterialFullFrameGraphicsDao materialFullFrameGraphicsDao_;
    storage::MaterialSlideshowDao materialSlideshowDao_;
    storage::MaterialPictureInPictureDao materialPictureInPictureDao_;

    QWidget *deviceLivingTipView_ = nullptr;
    uikit::CustomButton *tipButton_ = nullptr;
    QScrollArea *scrollView_ = nullptr;
    QWidget *tableView_ = nullptr;
    QVBoxLayout *tableLayout_ = nullptr;
    uikit::RectButton *addBtn_ = nullptr;
    std::vector<MaterialStorageCellView *> rows_;
    QPointer<uikit::AlertView> chooserSheet_;
    QPointer<MaterialItemViewController> chooser_;
    QPointer<uikit::AlertView> editorSheet_;
    QPointer<MaterialDetailViewController> editor_;
};

} // namespace pravelo::assist
