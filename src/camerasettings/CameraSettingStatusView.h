#pragma once
// The first page of a camera's settings: the Wi-Fi network the camera is on, its battery and its
// card's used and total space, three read-only rows. The page is built for one camera and held to
// it weakly; it is built again, on the next turn of the event loop, whenever that camera reports
// a new used space. Without a camera (or once it is gone) the rows show nothing.
//
// Threads: main thread.

#include "devices/QVConnectedService.h"
#include "uikit/SettingLanternCell.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace pravelo::camerasettings {

class CameraSettingStatusView : public uikit::BaseSettingView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 55;
    static constexpr int kRowSpacing = 8;

    explicit CameraSettingStatusView(const devices::EntityPtr &camera, QWidget *parent = nullptr);

    const QStringList &titles() const { return titles_; }
    const QStringList &details() const { return details_; }
    const QList<uikit::SettingLanternCell *> &rows() const { return rows_; }
    // The value shown at each row's right end.
    const QList<QLabel *> &values() const { return values_; }

    // The storage row's text: the used part white, " / " and the total grey.
    static QString storageText(const devices::QVDeviceBaseInfo &info);

protected:
    void setupUI() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void layoutRows();

    QPointer<devices::QVDeviceEntity> camera_;
    QStringList titles_;
    QStringList details_;
    QWidget *stackView_;
    QList<uikit::SettingLanternCell *> rows_;
    QList<QLabel *> values_; // children of the rows
};

} // namespace pravelo::camerasettings
