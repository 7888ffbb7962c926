#pragma once
// The picture-in-picture editor: the connected cameras, each in a 156-high row with its live
// picture (200 x 116) and name, and a choice mark; a click on a row gives the material that camera
// at once (the output shows it before the sheet is confirmed; the material page restores the
// material if the sheet is cancelled). The rows are made once, when the editor is built; a camera
// removed meanwhile keeps its row, and picking a camera that is no longer connected leaves the
// material as it is. Each row is bound to its camera, never to a position in the list.
//
// Threads: GUI thread, except the rows' live pictures (the cameras' "device.entity" threads).

#include "assist/MaterialDetailViewController.h"
#include "devices/QVConnectedService.h"

#include <QPointer>

#include <vector>

class QLabel;

namespace pravelo::uikit {
class DevicePlaceholderView;
class RectTextField;
} // namespace pravelo::uikit

namespace pravelo::assist {

class CameraLiveThumbnail;

class PictureInPictureCellView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 156;

    explicit PictureInPictureCellView(QWidget *parent = nullptr);
    // The row's camera: its live picture and its name.
    void setModel(const devices::EntityPtr &camera);
    const devices::EntityPtr &model() const { return model_; }

    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QString markImage() const;
    QString name() const;
    CameraLiveThumbnail *videoView() const { return videoView_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CameraLiveThumbnail *videoView_;
    uikit::RectTextField *nameTextField_;
    QLabel *selectedImageView_;
    QWidget *divider_;
    devices::EntityPtr model_;
    bool selected_ = false;
};

class PictureInPictureViewController : public MaterialDetailViewController {
    Q_OBJECT
public:
    // `connected`: the studio's connected cameras (none when null).
    explicit PictureInPictureViewController(devices::QVConnectedService *connected = nullptr, QWidget *parent = nullptr);

    // reloadDevices.
    void viewDidLoad() override { reloadDevices(); }
    // Makes the material when there is none, shows the empty view when no camera is connected and
    // makes one row per connected camera.
    void reloadDevices();
    // A click on row `row`: the mark moves there and the material takes that row's camera when it
    // is still connected.
    void pick(int row);

    int selectedIndex() const { return selectedIndex_; }
    const std::vector<PictureInPictureCellView *> &rows() const { return rows_; }
    uikit::DevicePlaceholderView *emptyView() const { return emptyView_; }

private:
    QPointer<devices::QVConnectedService> connectedService_;
    QWidget *tableView_;
    uikit::DevicePlaceholderView *emptyView_;
    std::vector<PictureInPictureCellView *> rows_;
    int selectedIndex_ = -1;
};

} // namespace pravelo::assist
