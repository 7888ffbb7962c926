#pragma once
// The audio page: the total output first, then one row per connected camera in the service's
// order. The rows are rebuilt from the service's list at every add, remove and connect notice
// (each rebuild queued to the GUI thread's next turn); a camera that goes offline keeps its row.
//
// Threads: GUI thread only.

#include "assist/AudioListCellView.h"
#include "uikit/BaseView.h"

#include <memory>
#include <vector>

class QVBoxLayout;

namespace pravelo::assist {

class AudioListViewController : public uikit::BaseViewController {
    Q_OBJECT
public:
    explicit AudioListViewController(AudioListEnvironment environment = {}, QWidget *parent = nullptr);

    void reloadDevices();
    const std::vector<std::shared_ptr<AudioVolumeModel>> &dataArray() const { return dataArray_; }
    const std::vector<AudioListCellView *> &rows() const { return rows_; }

private:
    std::shared_ptr<const AudioListEnvironment> env_;
    QWidget *tableView_ = nullptr;
    QVBoxLayout *tableLayout_ = nullptr;
    std::vector<std::shared_ptr<AudioVolumeModel>> dataArray_;
    std::vector<AudioListCellView *> rows_;
};

} // namespace pravelo::assist
