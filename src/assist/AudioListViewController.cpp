/*
 * Keeps a list of models and a matching list of row widgets, both rebuilt from scratch by
 * reloadDevices. The constructor builds them once and then lets the service's notices queue
 * further rebuilds. The page owns the models and the rows only watch them, so dataArray_ must hold
 * a model for as long as its row is in use.
 */
#include "assist/AudioListViewController.h"

#include "assist/AssistControls.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace pravelo::assist {

using devices::QVConnectedService;

AudioListViewController::AudioListViewController(AudioListEnvironment environment, QWidget *parent)
    : BaseViewController(parent)
{
    // One constant copy is shared by the page and its rows, which read the service and the hub's
    // functions through it.
    env_ = std::make_shared<const AudioListEnvironment>(std::move(environment));
    setObjectName(QStringLiteral("audioList"));
    resize(324, 624);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, uikit::colorFromHexString("#0D2534"));
    setPalette(palette);
    setAutoFillBackground(true);

    const ScrollingList list = scrollingList(this, palette);
    QScrollArea *scrollView = list.scrollView;
    tableView_ = list.tableView;
    tableLayout_ = list.layout;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView);

    reloadDevices();
    QVConnectedService *service = env_->service;
    auto reload = [this](devices::QVDeviceEntity *) {
        // Queued, so rows are not deleted while the service is still sending its notice. The
        // device argument is ignored because the rebuild reads the whole list, and a call still
        // waiting when the page is destroyed is dropped.
        QMetaObject::invokeMethod(this, &AudioListViewController::reloadDevices, Qt::QueuedConnection);
    };
    connect(service, &QVConnectedService::connectedServiceDeviceAddNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceRemoveNotification, this, reload);
    connect(service, &QVConnectedService::connectedServiceDeviceConnnectedNotification, this, reload);
}

void AudioListViewController::reloadDevices()
{
    for (AudioListCellView *row : rows_) {
        tableLayout_->removeWidget(row);
        delete row;
    }
    rows_.clear();
    dataArray_.clear();

    auto total = std::make_shared<AudioVolumeModel>();
    total->isTotalOutput = true;
    total->name = uikit::localized("micMain");
    // Without an outputMute function the row starts unmuted.
    total->mute = env_->outputMute && env_->outputMute();
    dataArray_.push_back(total);
    for (const devices::EntityPtr &camera : env_->service->connectedDevices()) {
        auto model = std::make_shared<AudioVolumeModel>();
        model->device = camera;
        model->mute = camera->mute();
        dataArray_.push_back(model);
    }
    int index = 0;
    for (const auto &model : dataArray_) {
        auto *row = new AudioListCellView(env_, tableView_);
        row->configure(model);
        // Inserting at 0, 1, 2 and so on keeps the rows in dataArray_ order and ahead of anything
        // else the layout holds.
        tableLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

} // namespace pravelo::assist
