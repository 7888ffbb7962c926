#pragma once
// The base of the two picture editors (small graphic, full-frame graphic): the picture well and
// the picture's way to its file. A cropped picture waits in the editor; it is written when the
// material reports an update while this editor listens to it after the user confirmed (a cancel
// writes nothing, nor does a move of the material while the editor is open): on an add
// the service has just given the material its id, on an update the service tells the listener
// before the records are written. The file is named after that id
// ("pravelo_materia_..._uid=<id>.png", TIFF data) in the data folder.
//
// A write that fails is logged and told (a failure toast), and the material keeps the picture
// name it was opened with, never the name of a file that is not there. A removed picture, once
// confirmed, takes its file with it (only this material's own per-id file).
//
// While it is open the editor listens to its material in place of whoever listened before (the
// service, for a listed material) and passes every report on to it, so moves and pictures still
// reach the output; when the editor goes, the earlier listener gets the material back.
//
// Threads: GUI thread only.

#include "assist/MaterialDetailViewController.h"

#include <QImage>

#include <memory>

namespace pravelo::output {
class MaterialBackgroundFile;
class QVStreamMaterialOverlayDelegate;
} // namespace pravelo::output

namespace pravelo::assist {

class ImagePickView;

class GraphicMaterialEditor : public MaterialDetailViewController {
    Q_OBJECT
public:
    ~GraphicMaterialEditor() override;

    ImagePickView *imgPickView() const { return imgPickView_; }
    // The picture confirmed in the crop dialog and not yet written.
    const QImage &pickedImage() const { return pickedImage_; }

    // The well's reports: a cropped picture (named after the material's id of the moment), and a
    // removal (the name emptied).
    void pictureCropped(const QImage &image);
    void pictureRemoved();

    // From the confirm on, the material's next report writes the waiting picture or deletes the
    // removed one's file; before it (a move on the output, a cancel's restore) nothing is written.
    void willConfirm() override;
    // What the material reports while the editor listens.
    void materialDidUpdate(output::QVStreamMaterialOverlay &material);

protected:
    GraphicMaterialEditor(std::uint64_t type, QWidget *parent);

    // The material's picture file; the material is made when there is none and listened to
    // from now on.
    output::MaterialBackgroundFile *backgroundFile();
    // The well shows the material's stored picture.
    void showStoredPicture();

    ImagePickView *imgPickView_;

private:
    class Link;

    void listen();

    std::shared_ptr<Link> link_;
    std::weak_ptr<output::QVStreamMaterialOverlayDelegate> previous_;
    MaterialPtr listened_;
    QString openedName_; // the picture name the material had when the editor took it
    QImage pickedImage_;
    bool removalPending_ = false;
    bool confirming_ = false;
};

} // namespace pravelo::assist
