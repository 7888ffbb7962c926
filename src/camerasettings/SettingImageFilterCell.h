#pragma once
// The colour presets of the image page in automatic mode: five picture tiles with a caption, the
// camera's current preset highlighted. A tile click highlights it, stores its filter type in the
// camera's image model and sends it (6040), also for the tile already highlighted. Exactly one
// caption is highlighted once the row has been built for a camera or a tile has been clicked.
//
// Threads: main thread.

#include "camerasettings/PageCamera.h"
#include "uikit/CustomButton.h"
#include "uikit/RectButton.h"

#include <QLabel>
#include <QList>
#include <QPointer>

namespace pravelo::camerasettings {

class SettingImageFilterCell : public uikit::BaseButton {
    Q_OBJECT
public:
    static constexpr int kPresets = 5;
    static constexpr const char *kCaptionColor = "#31446A";
    static constexpr const char *kChosenCaptionColor = "#3BABF5";

    SettingImageFilterCell(const QString &title, const PageCamera &camera, QWidget *parent = nullptr);

    int selectedIndex() const { return selectedIndex_; }
    const QList<uikit::CustomButton *> &tiles() const { return tiles_; }
    const QList<QLabel *> &captions() const { return captions_; }
    // Whether the caption of tile `index` shows the highlight.
    bool isHighlighted(int index) const;
    QLabel *titleLable() const { return titleLable_; }

    // What a tile click does.
    void selectPreset(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void highlight(int index);

    const PageCamera &camera_;
    int selectedIndex_ = 0;
    QWidget *lineV_;
    QLabel *titleLable_;
    QList<uikit::CustomButton *> tiles_;
    QList<QLabel *> captions_;
    QPointer<QLabel> seletTitle_;
};

} // namespace pravelo::camerasettings
