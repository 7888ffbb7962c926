/*
 * Builds the camera cards once, in the constructor, and turns a press on a card into that camera's
 * recording list. A card's chosen signal is mapped to its place in items_ and goes to
 * chooseItem(), which callers can also use directly by index. Because the cards stay as they were
 * built, the camera is judged against the service's current list at the moment of choosing.
 * showChooser() wraps a new page in a dialog.
 */
#include "screen/SdCardDeviceListView.h"

#include "camerasettings/CameraFailureNotice.h"
#include "screen/CellGrid.h"
#include "screen/SdCardDeviceCollectionItem.h"

#include "platform/Log.h"
#include "uikit/AlertView.h"
#include "uikit/L10n.h"
#include "uikit/ViewExtensions.h"
#include "uikit/ViewUtility.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace pravelo::screen {

namespace L10n = uikit::L10n;
using uikit::ViewUtility;

SdCardDeviceListView::SdCardDeviceListView(Options options, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), options_(options),
      scrollViewCollectionView_(new QScrollArea(this)), collectionView_(new QWidget)
{
    setupUI();
}

void SdCardDeviceListView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    scrollViewCollectionView_->setGeometry(0, 0, kWidth, kHeight);
    scrollViewCollectionView_->setFrameShape(QFrame::NoFrame);
    scrollViewCollectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of collectionView_, which was made without a parent.
    scrollViewCollectionView_->setWidget(collectionView_);
    uikit::makeTransparent(scrollViewCollectionView_);

    for (const devices::EntityPtr &camera : options_.cameras->connectedDevices()) {
        auto *item = new SdCardDeviceCollectionItem(collectionView_);
        item->configure(camera);
        connect(item, &SdCardDeviceCollectionItem::chosen, this,
                [this](SdCardDeviceCollectionItem *chosen) { chooseItem(static_cast<int>(items_.indexOf(chosen))); });
        items_.append(item);
    }
    static const CellGrid grid{QSize(SdCardDeviceCollectionItem::kWidth, SdCardDeviceCollectionItem::kHeight),
                               QMargins(20, 30, 20, 30), 10};
    // The page has a fixed width; room is kept for the scroll bar.
    const int width = kWidth - scrollViewCollectionView_->verticalScrollBar()->sizeHint().width();
    // A scroll area leaves its widget's size alone by default, so the size set here decides how
    // far the page scrolls; the height comes from grid.place().
    collectionView_->resize(width, grid.place({items_.cbegin(), items_.cend()}, width));
}

uikit::AlertView *SdCardDeviceListView::chooseItem(int index)
{
    // value() gives null for an index outside the list, -1 included, so an unknown card ends in
    // the branch below.
    SdCardDeviceCollectionItem *item = items_.value(index);
    const devices::EntityPtr camera = item ? item->model() : nullptr;
    const std::vector<devices::EntityPtr> listed = options_.cameras->connectedDevices();
    // The card holds its camera weakly, so model() can be null; a camera still kept alive
    // elsewhere must also be in the current list.
    if (!camera || std::find(listed.begin(), listed.end(), camera) == listed.end()) {
        PV_LOG_INFO("SdCardDeviceListView: the chosen camera is no longer connected");
        return nullptr;
    }
    if (!camera->tcpDevice()) {
        ViewUtility::showToastFail(L10n::recordNoSupportSdCard.text());
        return nullptr;
    }
    auto *list = new SdCardRecordListView(options_.list);
    list->setDevice(camera);
    // The name is copied into the callback, which then needs neither the camera nor this page when
    // the time runs out.
    ViewUtility::showLoadingWithTime(options_.openTimeoutSeconds, [name = camera->deviceShortName()] {
        camerasettings::tellCameraFailure({name, devices::CameraAnswer::Silent, L10n::recordOpenFailed.text()});
    });
    list->loadNextPage();
    auto *dialog = new uikit::AlertView();
    dialog->show(camera->deviceShortName(), QString(), list, uikit::AlertViewTitleType::backButtonTitle,
                 uikit::AlertViewButtonType::noButton);
    return dialog;
}

uikit::AlertView *SdCardDeviceListView::showChooser(Options options)
{
    auto *chooser = new SdCardDeviceListView(options);
    auto *dialog = new uikit::AlertView();
    dialog->show(L10n::camSetStorage.text(), QString(), chooser, uikit::AlertViewTitleType::closeButtonTitle,
                 uikit::AlertViewButtonType::noButton);
    return dialog;
}

} // namespace pravelo::screen
