#pragma once
// One cell of a camera's recording grid (158 x 96): the recording's thumbnail filling the cell,
// its length at the top left, a choose button at the top right, a play button in the middle and
// the file name in a strip along the bottom, cut in the middle when it is too long.
//
// configure() binds a record (cells are rebound when the grid reloads): the choose button and the
// colours follow the record's isSelected, which the choose button flips. The play button asks
// whether to play the recording over the network (a player in a dialog of its own) or to
// download it (the download manager, then the download list). A record without a file name
// offers neither choosing nor playing; one without an http or https address offers no playing;
// one without a length shows no time.
//
// Threads: main thread only.

#include "screen/SdCardRecordModel.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;

namespace pravelo::uikit {
class AlertView;
class CustomButton;
} // namespace pravelo::uikit

namespace pravelo::screen {

class SdCardDownloadManager;
class SdCardRecordPlayView;
class SdCardThumbnailQueue;

class SdCardDeviceRecordItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 158;
    static constexpr int kHeight = 96;

    SdCardDeviceRecordItem(SdCardDownloadManager &downloads, SdCardThumbnailQueue &thumbnails,
                           QWidget *parent = nullptr);

    void configure(const SdCardRecordModel::Ptr &model);
    SdCardRecordModel::Ptr model() const { return model_; }
    // Recolours the strip and the border by the bound record's isSelected.
    void refreshSelection();

    // "hh:mm:ss" of a length in seconds, hours not limited to two digits; empty without one.
    static QString timeText(std::optional<std::uint64_t> seconds);

    QLabel *imgView() const { return imgView_; }
    QLabel *timeLabel() const { return timeLabel_; }
    uikit::CustomButton *choseBtn() const { return choseBtn_; }
    uikit::CustomButton *playBtn() const { return playBtn_; }
    QLabel *titleLable() const { return titleLable_; }
    // The whole title before it is cut to the strip.
    const QString &title() const { return title_; }

    // The play prompt: "camSdPlayContinue" plays online, "baseDownload" downloads.
    uikit::AlertView *showPlayPrompt();
    // The player dialog titled with the record's file name, playing nothing until the user presses
    // play; null when the record cannot be played.
    uikit::AlertView *playOnline();
    // Downloads the bound record and opens the download list.
    uikit::AlertView *download();

signals:
    // After the choose button flipped the bound record's isSelected.
    void chooseTapped(pravelo::screen::SdCardDeviceRecordItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void bindActions();
    void choose();
    void showTitle();

    SdCardDownloadManager &downloads_;
    SdCardThumbnailQueue &thumbnails_;
    SdCardRecordModel::Ptr model_;
    QLabel *imgView_;
    QLabel *timeLabel_;
    uikit::CustomButton *choseBtn_;
    uikit::CustomButton *playBtn_;
    QLabel *titleLable_;
    QWidget *border_ = nullptr; // over everything, in the chosen colour
    QString title_;
};

} // namespace pravelo::screen
