#pragma once
// The first page of SD-card browsing (720 x 488): one card per connected camera, in the order of
// the connected-camera list, USB cameras too, each with a live preview and the camera's short
// name. The cards are made when the page is made; the page does not follow later connections.
//
// Choosing a card opens that camera's recording list in a dialog of its own (titled with the
// camera's short name, a back arrow, no button row), asks for its first page and shows the loading
// indicator for openTimeout; when the camera has not answered by then, an alert says that it did
// not answer ("recordOpenFailed", naming the camera, and what to do). A camera without a control connection (USB) has no card to browse: the
// failure toast "recordNoSupportSdCard" and no list. A card whose camera has left the connected
// list does nothing. A card can be chosen again at once.
//
// Threads: main thread, but for the cards' previews (SdCardPreviewFeed.h).

#include "screen/SdCardRecordListView.h"

#include "uikit/BaseView.h"

#include <QList>

class QScrollArea;

namespace pravelo::uikit {
class AlertView;
}

namespace pravelo::screen {

class SdCardDeviceCollectionItem;

class SdCardDeviceListView : public uikit::BaseView {
    Q_OBJECT
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 488;

    struct Options {
        devices::QVConnectedService *cameras = nullptr; // the studio's connected cameras; required
        SdCardRecordListView::Options list;
        double openTimeoutSeconds = 30;
    };

    explicit SdCardDeviceListView(Options options, QWidget *parent = nullptr);

    // Opens the recording list of the card at `index` (see above); the list's dialog, or null.
    uikit::AlertView *chooseItem(int index);

    int itemCount() const { return static_cast<int>(items_.size()); }
    SdCardDeviceCollectionItem *item(int index) const { return items_.value(index); }
    QScrollArea *scrollViewCollectionView() const { return scrollViewCollectionView_; }

    // Opens a chooser in the dialog "camSetStorage" with a close button; the dialog.
    static uikit::AlertView *showChooser(Options options);

private:
    void setupUI();

    Options options_;
    QScrollArea *scrollViewCollectionView_;
    QWidget *collectionView_;
    QList<SdCardDeviceCollectionItem *> items_;
};

} // namespace pravelo::screen
