#pragma once
// The director page of the settings dialog: one dwell time for every camera (unified) or each
// camera's own (per camera), chosen with two radio buttons and stored as "directorUnify" 0 or 1.
// Unified: one slider stores "directorTime" (3 to 600 s). Per camera: one card per listed camera
// (live thumbnail, name, its own dwell-time slider); a click on a card switches the camera in or
// out of the director's rotation. A card's changes go to the camera and, when it is remembered,
// to its row in the device table. The list is the one of the moment the page is built.

#include <QList>
#include <memory>
#include <vector>

#include "devices/QVConnectedService.h"
#include "shell/SettingLanternCell.h"
#include "shell/SettingSliderCell.h"

class QScrollArea;

namespace pravelo::devices {
class StudioSettings;
}

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::shell {

class DirectorThumbnails;

// One camera's card: its border shows whether the director stops at the camera.
struct DirectorCameraCard {
    uikit::CustomButton *card = nullptr;
    output::VideoRenderingView *thumbnail = nullptr; // the camera's live picture, 160 x 90
    uikit::CustomButton *name = nullptr;
    SettingSliderCell *time = nullptr;
};

class SettingDirectorView : public BaseSettingView {
    Q_OBJECT
public:
    static constexpr int rowHeight = 110;
    static constexpr int cardWidth = 500;

    // `cameras` may be null: the per-camera list is then empty.
    SettingDirectorView(devices::StudioSettings &settings, devices::QVConnectedService *cameras,
                        QWidget *parent = nullptr);
    // Leaves every camera's consumers before the cards go.
    ~SettingDirectorView() override;

    uikit::CustomButton *unifiedBtn() const { return unifiedBtn_; }
    uikit::CustomButton *singleBtn() const { return singleBtn_; }
    uikit::CustomButton *selectedBtn() const { return selectedBtn_; }
    QLabel *detailLabel() const { return detailLabel_; }
    QWidget *unifiedView() const { return unifiedView_; }
    QScrollArea *singleView() const { return singleView_; }
    SettingSliderCell *unifiedTime() const { return unifiedTime_; }
    const QList<DirectorCameraCard> &cards() const { return cards_; }

    void switchMode(uikit::CustomButton *button);

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPage();
    void setupUnifiedView();
    void setupSingleView();
    DirectorCameraCard makeCard(const devices::EntityPtr &camera, QWidget *list);

    devices::StudioSettings &settings_;
    devices::QVConnectedService *cameras_;
    std::vector<devices::EntityPtr> listed_;
    std::shared_ptr<DirectorThumbnails> thumbnails_;
    uikit::CustomButton *selectedBtn_ = nullptr;
    uikit::CustomButton *unifiedBtn_ = nullptr;
    uikit::CustomButton *singleBtn_ = nullptr;
    QLabel *detailLabel_ = nullptr;
    QWidget *unifiedView_ = nullptr;
    QScrollArea *singleView_ = nullptr;
    SettingSliderCell *unifiedTime_ = nullptr;
    QList<DirectorCameraCard> cards_;
};

} // namespace pravelo::shell
