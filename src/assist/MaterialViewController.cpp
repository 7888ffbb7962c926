/*
 * Shows the service's materials as rows and carries out what the user does with them. The list is
 * not edited in place: the service announces a change and reloadData builds the rows anew from
 * materialArray. Adding goes from the type chooser through makeEditor to showEditor, and editing a
 * row joins at the same point; confirming ends in storeEditorMaterial and cancelling in
 * cancelEditor. Clicks in rows come in as delegate calls and pass listedMaterial first, since a
 * row can briefly outlive its material's place in the list.
 */
#include "assist/MaterialViewController.h"

#include "assist/AssistControls.h"
#include "assist/FullFrameGraphicsViewController.h"
#include "assist/MaterialDetailViewController.h"
#include "assist/MaterialItemViewController.h"
#include "assist/PictureInPictureViewController.h"
#include "assist/SlideshowViewController.h"
#include "assist/SmallGraphicsViewController.h"
#include "assist/TextFontViewController.h"
#include "output/material/MaterialBackgroundFile.h"
#include "output/material/QVStreamMaterialPictureInPicture.h"
#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/AppImage.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/RectButton.h"
#include "uikit/ViewUtility.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pravelo::assist {

using output::QVStreamMaterialOverlay;
using uikit::localized;

namespace {
constexpr const char *kTipColor = "#FF5866";

// Gives null both for a null material and for one of another kind, so callers need just one test.
// The pointer owns nothing: the shared pointer it came from must stay alive while it is used.
output::QVStreamMaterialPictureInPicture *asPictureInPicture(const MaterialViewController::MaterialPtr &material)
{
    return dynamic_cast<output::QVStreamMaterialPictureInPicture *>(material.get());
}
} // namespace

// The DAOs take the database from env_, as the parameter has already been moved from. The service
// is used without a test and must not be null; the connected-camera service may be null and is
// tested wherever this page calls it.
MaterialViewController::MaterialViewController(MaterialListEnvironment environment, QWidget *parent)
    : BaseViewController(parent), env_(std::move(environment)), materialDao_(env_.service->database()),
      materialSmallGraphicsDao_(env_.service->database()), materialTextFontDao_(env_.service->database()),
      materialFullFrameGraphicsDao_(env_.service->database()), materialSlideshowDao_(env_.service->database()),
      materialPictureInPictureDao_(env_.service->database())
{
    setObjectName(QStringLiteral("materialList"));
    // The widgets come first, because reloadData puts its rows into the table layout made here.
    buildView();
    bindNotifications();
    reloadData();
    // The first look at the living cameras, also when none is connected.
    QMetaObject::invokeMethod(this, &MaterialViewController::refreshLivingTip, Qt::QueuedConnection);
}

MaterialViewController::~MaterialViewController() = default;

void MaterialViewController::buildView()
{
    resize(324, 624);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString(kBackground));
    setPalette(palette);
    setAutoFillBackground(true);

    deviceLivingTipView_ = new QWidget(this);
    const QColor tipColor = uikit::colorFromHexString(kTipColor);
    tipButton_ = new uikit::CustomButton(QRect(), QString(), tipColor, tipColor, QPixmap(), QPixmap(),
                                         deviceLivingTipView_);
    // The warning sign scaled down to the strip's text.
    constexpr int kTipIcon = 16;
    tipButton_->defaultImage = uikit::appImage(QStringLiteral("toast_wanning"))
                                   .scaled(kTipIcon, kTipIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    tipButton_->setTitle(localized("liveDirectNotMaterial"));
    tipButton_->refreshAppearance();
    // The button serves only as an icon with text; mouse events pass through it, so it neither
    // reacts nor looks pressed.
    tipButton_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts with no height and hidden, so the list begins at the top edge until refreshLivingTip
    // finds a living camera.
    deviceLivingTipView_->setFixedHeight(0);
    deviceLivingTipView_->hide();

    const ScrollingList list = scrollingList(this, palette);
    scrollView_ = list.scrollView;
    tableView_ = list.tableView;
    tableLayout_ = list.layout;

    addBtn_ = gradientAddButton(this);
    connect(addBtn_, &uikit::RectButton::clicked, this, &MaterialViewController::addButtonClicked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    layout->addWidget(deviceLivingTipView_);
    // The stretch of 1 gives the list all the spare height; the strip above and the button below
    // keep their own.
    layout->addWidget(scrollView_, 1);
    // Keeps the part below the list 80 high whatever the button's height: the bottom margin takes
    // 16, the button its own height and this gap the rest. A button 40 high would leave a gap of
    // 24.
    layout->addSpacing(80 - 16 - addBtn_->height());
    layout->addWidget(addBtn_, 0, Qt::AlignHCenter);
    retranslate();
}

void MaterialViewController::retranslate() { addBtn_->setText(localized("matAdd")); }

void MaterialViewController::changeEvent(QEvent *event)
{
    // The warning keeps the text it was built with; only the add button follows the language.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    BaseViewController::changeEvent(event);
}

void MaterialViewController::bindNotifications()
{
    // The queued connection matters: deleting a material starts inside a click of its own row, and
    // reloadData destroys the rows. Called directly, it could delete the row while that row's
    // signal is still being delivered.
    connect(env_.service, &output::MaterialService::materialServiceNumberChanged, this,
            &MaterialViewController::reloadData, Qt::QueuedConnection);
    if (env_.connected) {
        connect(env_.connected, &devices::QVConnectedService::haveDeviceLivingChanged, this,
                &MaterialViewController::refreshLivingTip, Qt::QueuedConnection);
        // A camera that goes takes its live state with it.
        connect(env_.connected, &devices::QVConnectedService::connectedServiceDeviceRemoveNotification, this,
                &MaterialViewController::refreshLivingTip, Qt::QueuedConnection);
    }
}

void MaterialViewController::refreshLivingTip()
{
    // Without a connected-camera service no camera counts as living and the strip stays closed.
    const bool living = env_.connected && env_.connected->haveDeviceLiving();
    deviceLivingTipView_->setFixedHeight(living ? kTipHeight : 0);
    deviceLivingTipView_->setVisible(living);
    // The button is in no layout, so its place in the strip is set by hand here, inset by 10 from
    // the left; the clamp covers a page narrower than that.
    tipButton_->setGeometry(10, 0, std::max(0, width() - 10), living ? kTipHeight : 0);
}

void MaterialViewController::reloadData()
{
    // Rows are deleted at once, not with deleteLater, so this must not run from within a row's own
    // signal. Pointers to old rows are invalid afterwards.
    for (MaterialStorageCellView *row : rows_) {
        tableLayout_->removeWidget(row);
        delete row;
    }
    rows_.clear();
    int index = 0;
    for (const MaterialPtr &material : env_.service->materialArray()) {
        auto *row = new MaterialStorageCellView(tableView_);
        row->configure(material);
        row->delegate = this;
        // Inserting by a running index keeps the rows in the order of materialArray and ahead of
        // anything the layout already holds at its end.
        tableLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

void MaterialViewController::addButtonClicked()
{
    // The limit is tested before the chooser opens, so nobody fills in an editor for a material
    // there is no room for. At exactly kMaxMaterials the toast appears instead.
    if (env_.service->materialArray().size() >= kMaxMaterials) {
        toastFail(localized("matMaxCount"));
        return;
    }
    showMaterialTypeChooser();
}

void MaterialViewController::showMaterialTypeChooser()
{
    auto *chooser = new MaterialItemViewController();
    auto *sheet = new uikit::AlertView();
    chooserSheet_ = sheet;
    chooser_ = chooser;
    // The chooser is created without this page as its parent and may outlive it; the guarded
    // pointer turns a late tap into nothing.
    QPointer<MaterialViewController> self(this);
    chooser->tapBlock = [self](int index, const QString &title) {
        if (self)
            self->openNewMaterialEditor(index, title);
    };
    sheet->show(localized("matType"), QString(), chooser, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
}

void MaterialViewController::openNewMaterialEditor(int index, const QString &title)
{
    // The chooser closes before the index is tested, so it goes away for an unusable index too.
    if (chooserSheet_)
        chooserSheet_->dismiss();
    // Tested while still signed: -1 converted to the unsigned type would become a huge number
    // instead of being seen as negative. The last accepted index is the picture-in-picture type.
    if (index < 0 || index > static_cast<int>(QVStreamMaterialOverlay::kPictureInPicture))
        return;
    showEditor(makeEditor(static_cast<std::uint64_t>(index), env_.connected), title, nullptr);
}

// The caller receives an editor without a parent and passes it on to showEditor. Only the
// picture-in-picture editor is given the camera service, which may be null. A type with no editor
// of its own gets the base editor, constructed with that type number.
MaterialDetailViewController *MaterialViewController::makeEditor(std::uint64_t type,
                                                                 devices::QVConnectedService *connected)
{
    if (type == QVStreamMaterialOverlay::kPictureInPicture)
        return new PictureInPictureViewController(connected);
    if (type == QVStreamMaterialOverlay::kTextFont)
        return new TextFontViewController();
    if (type == QVStreamMaterialOverlay::kSlideshow)
        return new SlideshowViewController();
    if (type == QVStreamMaterialOverlay::kSmallGraphics)
        return new SmallGraphicsViewController();
    if (type == QVStreamMaterialOverlay::kFullFrameGraphics)
        return new FullFrameGraphicsViewController();
    return new MaterialDetailViewController(type);
}

void MaterialViewController::showEditor(MaterialDetailViewController *editor, const QString &title,
                                        const MaterialPtr &existing)
{
    // Set before viewDidLoad, so the editor has the material when it loads. For a new material it
    // is null here, and the handlers below read the editor's member again when they run.
    editor->material = existing;
    editor->viewDidLoad();
    // The camera the edited picture-in-picture was stored with, for a cancel.
    QPointer<devices::QVDeviceEntity> storedCamera;
    if (auto *pip = asPictureInPicture(existing))
        storedCamera = pip->deviceEntity();

    auto *sheet = new uikit::AlertView();
    editorSheet_ = sheet;
    editor_ = editor;
    // The sheet's handlers can run after the page or the editor is gone, so both are held by
    // guarded pointers and each handler does nothing unless both still exist.
    QPointer<MaterialViewController> self(this);
    QPointer<MaterialDetailViewController> weakEditor(editor);
    // Remembered now, because at confirmation the editor's material is set for new and edited
    // materials alike and no longer tells them apart.
    const bool updating = existing != nullptr;
    sheet->completionHandler = [self, weakEditor, updating] {
        if (self && weakEditor) {
            // Must come before the material is read: the editor gets its last chance here to
            // finish or replace what is stored on the next step.
            weakEditor->willConfirm();
            self->storeEditorMaterial(weakEditor->material, updating);
        }
    };
    // Shared by the close and cancel buttons. It holds the edited material by shared pointer, so
    // that material can still be restored even if it has left the list meanwhile. If the stored
    // camera has been destroyed, its guarded pointer gives null.
    auto cancel = [self, weakEditor, existing, storedCamera] {
        if (self && weakEditor)
            self->cancelEditor(weakEditor->material, existing, storedCamera.data());
    };
    sheet->closeHandler = cancel;
    QPointer<uikit::AlertView> weakSheet(sheet);
    // Unlike the close handler, this one also dismisses the sheet itself, after the undo. The
    // sheet is held by a guarded pointer because it may be gone once cancel() returns.
    sheet->cancelHandler = [cancel, weakSheet] {
        cancel();
        if (weakSheet)
            weakSheet->dismiss();
    };
    sheet->show(title, QString(), editor, uikit::AlertViewTitleType::closeButtonTitle, uikit::AlertViewButtonType::nomal);
}

// An editor that ends without a material stores nothing. An edited material is already known to
// the service and is only updated; a new one is added, and of the possible results only NoFreeId
// brings up the failure toast.
void MaterialViewController::storeEditorMaterial(const MaterialPtr &material, bool updating)
{
    if (!material)
        return;
    if (updating) {
        env_.service->updateMaterialOverlay(material);
        return;
    }
    using Result = output::MaterialService::AddResult;
    if (env_.service->addMaterialOverlay(material) == Result::NoFreeId)
        toastFail(localized("baseActionFailed"));
}

void MaterialViewController::cancelEditor(const MaterialPtr &material, const MaterialPtr &existing,
                                          devices::QVDeviceEntity *storedCamera)
{
    if (!existing) {
        // A new material is let go: first off the camera its editor showed it from.
        if (auto *pip = asPictureInPicture(material))
            pip->setDeviceEntity(nullptr);
        return;
    }
    // The camera is put back before the restore, so whoever handles the restore finds the material
    // with its stored camera and not the one tried in the editor.
    if (auto *pip = asPictureInPicture(existing))
        pip->setDeviceEntity(storedCamera);
    restoreMaterial(existing);
}

// The output pane does the restore while it exists. Otherwise the service's reloadBlock is used if
// one is set, and with neither nothing happens.
void MaterialViewController::restoreMaterial(const MaterialPtr &material)
{
    if (const auto pane = pane_.lock())
        pane->restoreMaterial(material);
    else if (env_.service->reloadBlock)
        env_.service->reloadBlock(material);
}

// The row's material if the service still lists that very object, otherwise null. Because the list
// is rebuilt through a queued call, a removed material's row can take another click first: a
// second click on delete then finds nothing here and is ignored.
MaterialViewController::MaterialPtr MaterialViewController::listedMaterial(MaterialStorageCellView *row) const
{
    const MaterialPtr material = row ? row->material() : nullptr;
    if (!material)
        return nullptr;
    const auto &listed = env_.service->materialArray();
    return std::find(listed.begin(), listed.end(), material) != listed.end() ? material : nullptr;
}

void MaterialViewController::cellViewDidClickEdit(MaterialStorageCellView *row)
{
    const MaterialPtr material = listedMaterial(row);
    // A material of an unknown kind has no editor.
    if (!material || material->type() > QVStreamMaterialOverlay::kPictureInPicture)
        return;
    // Done before showEditor hands the material to the editor; cancelEditor makes the same call at
    // the end of an abandoned edit.
    restoreMaterial(material);
    showEditor(makeEditor(material->type(), env_.connected),
               localized(QLatin1String(MaterialStorageCellView::nameKey(material->type()))), material);
}

// The material's type selects the DAO, and the id alone names the record. A false result does not
// stop the removal from the output; the caller only reports it and leaves the picture file alone.
bool MaterialViewController::deleteRecords(const MaterialPtr &material)
{
    const std::int64_t uid = material->uid();
    switch (material->type()) {
    case QVStreamMaterialOverlay::kSmallGraphics:
        return materialSmallGraphicsDao_.deleteWithIdentifier(uid);
    case QVStreamMaterialOverlay::kTextFont:
        return materialTextFontDao_.deleteWithIdentifier(uid);
    case QVStreamMaterialOverlay::kFullFrameGraphics:
        return materialFullFrameGraphicsDao_.deleteWithIdentifier(uid);
    case QVStreamMaterialOverlay::kSlideshow:
        return materialSlideshowDao_.deleteWithIdentifier(uid);
    case QVStreamMaterialOverlay::kPictureInPicture:
        return materialPictureInPictureDao_.deleteWithIdentifier(uid);
    default: {
        // An unknown kind from a damaged database: its common row, so it does not come back.
        storage::MaterialStorageEntity common;
        common.identifier = uid;
        materialDao_.deleteWithEntity(common);
        return true;
    }
    }
}

void MaterialViewController::cellViewDidClickDelete(MaterialStorageCellView *row)
{
    const MaterialPtr material = listedMaterial(row);
    if (!material)
        return;
    // The records go first and the picture file only after that has succeeded. In the other order
    // a failed delete would leave records whose picture no longer exists.
    if (deleteRecords(material)) {
        // Only the file named after this material's id: another material's picture, or one a later
        // material with the same id would show, is never left or taken by mistake.
        const char *pattern = nullptr;
        if (material->type() == QVStreamMaterialOverlay::kSmallGraphics)
            pattern = output::MaterialBackgroundFile::kSmallGraphicsPattern;
        else if (material->type() == QVStreamMaterialOverlay::kFullFrameGraphics)
            pattern = output::MaterialBackgroundFile::kFullFramePattern;
        // Kinds without a pattern skip the file step. A file that cannot be removed is only
        // logged, since the records are already gone.
        if (pattern && !output::MaterialBackgroundFile::removeFileOf(pattern, material->uid()))
            PV_LOG_WARN("MaterialViewController: the picture of material {} could not be deleted", material->uid());
    } else {
        PV_LOG_ERROR("MaterialViewController: material {} is taken off the output but its records stay",
                     material->uid());
        toastFail(localized("baseActionFailed"));
    }
    // Both outcomes arrive here, so the material leaves the output even if its records stay. The
    // camera is let go first, while the material is still in the service's list.
    if (auto *pip = asPictureInPicture(material))
        pip->setDeviceEntity(nullptr);
    env_.service->removeMaterialOverlay(material);
}

// The common path of lock and show/hide; the member pointers say which setter, record column and
// service call to use. Locking a material with id 7 calls setLocked(true), writes true to the
// locked column of record 7 and then calls lockMaterialOverlay. All three must concern the same
// property, or the stored state and the output would disagree.
void MaterialViewController::applyToggle(MaterialStorageCellView *row, bool on, void (QVStreamMaterialOverlay::*set)(bool),
                                         bool storage::MaterialBaseEntity::*column,
                                         void (output::MaterialService::*tell)(const MaterialPtr &))
{
    const MaterialPtr material = listedMaterial(row);
    if (!material)
        return;
    (material.get()->*set)(on);
    // The record is read first and just one column changed, so the update writes the other columns
    // back as they were stored.
    if (auto record = materialDao_.queryWithIdentifier(material->uid())) {
        (*record).*column = on;
        materialDao_.updateWithEntity(*record);
    }
    // Also without a record: the view and the output follow the button.
    (env_.service->*tell)(material);
}

void MaterialViewController::cellViewDidChangeLocked(MaterialStorageCellView *row, bool locked)
{
    applyToggle(row, locked, &QVStreamMaterialOverlay::setLocked, &storage::MaterialBaseEntity::locked,
                &output::MaterialService::lockMaterialOverlay);
}

void MaterialViewController::cellViewDidChangeVisible(MaterialStorageCellView *row, bool visible)
{
    // The service's call for a visibility change is visitMaterialOverlay; it goes with setVisible
    // and the visible column.
    applyToggle(row, visible, &QVStreamMaterialOverlay::setVisible, &storage::MaterialBaseEntity::visible,
                &output::MaterialService::visitMaterialOverlay);
}

// A handler supplied in the environment takes the message in place of the application's own toast,
// so messages can be received without showing one.
void MaterialViewController::toastFail(const QString &message) const
{
    if (env_.showToastFail)
        env_.showToastFail(message);
    else
        uikit::ViewUtility::showToastFail(message);
}

} // namespace pravelo::assist
