#pragma once
// One card of the SD-card camera chooser (320 x 96): the camera's live preview (158 x 86) and its
// short name. The card is its camera's frame consumer while it shows it: binding another camera
// leaves the former one first, and a card that goes leaves its camera, so a card never shows
// another camera's picture and no frame reaches a card that is gone (SdCardPreviewFeed).
//
// Threads: main thread, but for the preview's frames (SdCardPreviewFeed.h).

#include "devices/QVConnectedService.h"

#include <QWidget>

#include <memory>

class QLabel;

namespace pravelo::output {
class VideoRenderingView;
}
namespace pravelo::screen {

class SdCardPreviewFeed;

class SdCardDeviceCollectionItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 96;
    static constexpr int kPreviewWidth = 158;
    static constexpr int kPreviewHeight = 86;

    explicit SdCardDeviceCollectionItem(QWidget *parent = nullptr);
    ~SdCardDeviceCollectionItem() override;

    // Shows `camera` (none: an empty card).
    void configure(const devices::EntityPtr &camera);
    devices::EntityPtr model() const { return model_.lock(); }

    output::VideoRenderingView *renderView() const { return renderView_; }
    QLabel *titleLable() const { return titleLable_; }
    const std::shared_ptr<SdCardPreviewFeed> &feed() const { return feed_; }

signals:
    void chosen(pravelo::screen::SdCardDeviceCollectionItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void leaveCamera();

    std::weak_ptr<devices::QVDeviceEntity> model_;
    output::VideoRenderingView *renderView_;
    QLabel *titleLable_;
    std::shared_ptr<SdCardPreviewFeed> feed_;
};

} // namespace pravelo::screen
