#pragma once
// One row of the download list (376 x 68): a recording's name, its progress bar, the size text
// "downloaded / total" and one button that cancels while the file downloads ("×") and opens the
// recording folder once it is done (selected, with the folder image). A row is done when its
// record's downloadProgress is at least 100.
//
// configure() binds a record and installs the record's progress closure, which holds both the
// record and the row weakly: the last row bound to a record is the one that follows it.
//
// Threads: main thread only.

#include "screen/SdCardRecordModel.h"

#include <QWidget>

#include <cstdint>

class QLabel;

namespace pravelo::uikit {
class CustomButton;
class RectProgressBar;
} // namespace pravelo::uikit

namespace pravelo::screen {

class SdCardRecordDownloadItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 376;
    static constexpr int kHeight = 68;

    explicit SdCardRecordDownloadItem(QWidget *parent = nullptr);

    void configure(const SdCardRecordModel::Ptr &model);
    SdCardRecordModel::Ptr model() const { return model_; }

    QLabel *titleLable() const { return titleLable_; }
    uikit::RectProgressBar *progressView() const { return progressView_; }
    QLabel *downloadLabel() const { return downloadLabel_; }
    uikit::CustomButton *deleteBtn() const { return deleteBtn_; }

    // "downloaded / total" for a file of totalBytes at percent, each side in KB, MB or GB counted
    // in 1024s; empty when the size is not known.
    static QString sizeText(double percent, std::optional<std::int64_t> totalBytes);
    // A byte count in KB, MB or GB, counted in 1024s, with two decimals ("1.50KB", "0KB").
    static QString byteCountText(std::int64_t bytes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setupUI();
    void showProgress(double percent);
    void showDone();

    SdCardRecordModel::Ptr model_;
    QLabel *titleLable_;
    uikit::RectProgressBar *progressView_;
    QLabel *downloadLabel_;
    uikit::CustomButton *deleteBtn_;
};

} // namespace pravelo::screen
