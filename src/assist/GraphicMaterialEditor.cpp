/*
 * Carries a picture from the well to the material's file in two stages. Cropping or removing
 * changes the file's name and notes what is waiting; saving and deleting happen in
 * materialDidUpdate, after willConfirm, when the material reports an update. Those reports arrive
 * through Link, which listen puts in place of the earlier delegate and which passes them on to it.
 * backgroundFile runs listen first, so the handlers and the subclasses reach the file with the
 * material made and listened to.
 */
#include "assist/GraphicMaterialEditor.h"

#include "assist/ImagePickView.h"
#include "output/material/MaterialBackgroundFile.h"
#include "output/material/QVStreamMaterialFullFrameGraphics.h"
#include "output/material/QVStreamMaterialSmallGraphics.h"
#include "platform/Log.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewUtility.h"

#include <QPointer>

#include <utility>

namespace pravelo::assist {

// The editor's face towards its material: held by the editor, weakly by the material.
class GraphicMaterialEditor::Link : public output::QVStreamMaterialOverlayDelegate {
public:
    explicit Link(GraphicMaterialEditor *editor) : editor_(editor) {}

    void materialOverlayDidUpdate(output::QVStreamMaterialOverlay &material) override
    {
        // The editor comes first, so the picture's name and file are settled before the earlier
        // listener hears of the update. Both are held weakly and may be gone.
        if (editor_)
            editor_->materialDidUpdate(material);
        if (const auto earlier = previous.lock())
            earlier->materialOverlayDidUpdate(material);
    }

    std::weak_ptr<output::QVStreamMaterialOverlayDelegate> previous;

private:
    QPointer<GraphicMaterialEditor> editor_;
};

namespace {
output::MaterialBackgroundFile *fileOf(output::QVStreamMaterialOverlay *material)
{
    if (auto *small = dynamic_cast<output::QVStreamMaterialSmallGraphics *>(material))
        return &small->backgroundFile();
    if (auto *full = dynamic_cast<output::QVStreamMaterialFullFrameGraphics *>(material))
        return &full->backgroundFile();
    return nullptr;
}
} // namespace

GraphicMaterialEditor::GraphicMaterialEditor(std::uint64_t type, QWidget *parent)
    : MaterialDetailViewController(type, parent), imgPickView_(new ImagePickView(this)),
      link_(std::make_shared<Link>(this))
{
    imgPickView_->complete = [this](const QImage &image) { pictureCropped(image); };
    imgPickView_->deleteComplete = [this] { pictureRemoved(); };
}

GraphicMaterialEditor::~GraphicMaterialEditor()
{
    // The material goes back to whoever listened before, unless someone (the service, on an add
    // or update) has taken it over meanwhile.
    if (listened_ && listened_->delegate().get() == link_.get())
        listened_->setDelegate(previous_);
}

void GraphicMaterialEditor::listen()
{
    const MaterialPtr &current = ensureMaterial();
    // Must stop here for the same material: a second pass would find link_ as the delegate, make
    // it its own previous, and send a report round without end.
    if (current == listened_)
        return;
    listened_ = current;
    const std::shared_ptr<output::QVStreamMaterialOverlayDelegate> earlier = current->delegate();
    previous_ = earlier;
    link_->previous = earlier;
    current->setDelegate(link_);
    if (output::MaterialBackgroundFile *file = fileOf(current.get()))
        openedName_ = file->name();
}

output::MaterialBackgroundFile *GraphicMaterialEditor::backgroundFile()
{
    listen();
    return fileOf(listened_.get());
}

void GraphicMaterialEditor::showStoredPicture()
{
    if (output::MaterialBackgroundFile *file = backgroundFile())
        imgPickView_->setBackgroundImage(file->image());
}

void GraphicMaterialEditor::pictureCropped(const QImage &image)
{
    output::MaterialBackgroundFile *file = backgroundFile();
    if (!file)
        return;
    pickedImage_ = image;
    removalPending_ = false;
    file->nameByUid(listened_->uid());
}

void GraphicMaterialEditor::pictureRemoved()
{
    output::MaterialBackgroundFile *file = backgroundFile();
    if (!file)
        return;
    // Drops a cropped picture still waiting, so that confirming deletes the file instead of
    // writing the picture. openedName_ stays as it was until the deletion.
    pickedImage_ = QImage();
    file->setPending(QImage());
    file->setName(QString());
    removalPending_ = true;
}

void GraphicMaterialEditor::willConfirm() { confirming_ = true; }

void GraphicMaterialEditor::materialDidUpdate(output::QVStreamMaterialOverlay &material)
{
    // Link does not check which material is reporting, so a report from one the editor no longer
    // edits is sorted out here by address.
    if (!confirming_ || &material != listened_.get())
        return;
    output::MaterialBackgroundFile *file = fileOf(listened_.get());
    if (!file)
        return;
    // The picture is taken out of pickedImage_ before saving, so a later report does not write it
    // again.
    if (!pickedImage_.isNull()) {
        // Named after the id the material has now: for a new one, the one the service just gave.
        const QImage picture = std::exchange(pickedImage_, QImage());
        file->nameByUid(material.uid());
        file->setPending(picture);
        if (uikit::saveTIFFToDocuments(picture, file->name()).isEmpty()) {
            PV_LOG_ERROR("GraphicMaterialEditor: the picture of material {} could not be saved as {}; it keeps {}",
                         material.uid(), file->name().toStdString(),
                         openedName_.isEmpty() ? std::string("no picture") : openedName_.toStdString());
            file->setPending(QImage());
            file->setName(openedName_);
            uikit::ViewUtility::showToastFail(uikit::localized("baseActionFailed"));
            return;
        }
        openedName_ = file->name();
        return;
    }
    // With an id of 0 the removal stays pending for a later report, because the file to delete is
    // found by id.
    if (removalPending_ && material.uid() != 0) {
        removalPending_ = false;
        if (!file->removeFileOfUid(material.uid()))
            PV_LOG_WARN("GraphicMaterialEditor: the removed picture of material {} could not be deleted", material.uid());
        openedName_.clear();
    }
}

} // namespace pravelo::assist
