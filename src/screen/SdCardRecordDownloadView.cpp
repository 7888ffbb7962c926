/*
 * Lists a download manager's records and turns a press on a row's button into a cancelled download
 * or an opened folder. reload() discards the rows and builds new ones from the manager's list. A
 * press that cancels runs reload() again, which is how the cancelled row disappears.
 */
#include "screen/SdCardRecordDownloadView.h"

#include "screen/SdCardDownloadManager.h"
#include "screen/SdCardRecordDownloadItem.h"

#include "uikit/AlertView.h"
#include "uikit/CustomButton.h"
#include "uikit/L10n.h"
#include "uikit/MacroColor.h"
#include "uikit/ViewExtensions.h"

#include <QDesktopServices>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace pravelo::screen {

namespace {

constexpr int kInset = 30;
constexpr int kLineSpacing = 16;

} // namespace

// The manager is kept by reference and must outlive the view. rowsView_ starts without a parent;
// the scroll area takes ownership of it in setupUI().
SdCardRecordDownloadView::SdCardRecordDownloadView(SdCardDownloadManager &manager, QWidget *parent)
    : uikit::BaseView(QRect(0, 0, kWidth, kHeight), parent), manager_(manager), scrollView_(new QScrollArea(this)),
      rowsView_(new QWidget), rowsLayout_(new QVBoxLayout(rowsView_))
{
    setupUI();
}

void SdCardRecordDownloadView::setupUI()
{
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(uikit::MacroColor::listBackground));
    setPalette(palette);

    rowsLayout_->setContentsMargins(kInset, kInset, kInset, kInset);
    // Six rows fit without scrolling: 6 * 68 + 5 * 16 = 488 of the 588 - 60 = 528 pixels between
    // the insets.
    rowsLayout_->setSpacing(kLineSpacing);
    rowsLayout_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scrollView_->setWidget(rowsView_);
    scrollView_->setWidgetResizable(true);
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    uikit::makeTransparent(scrollView_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView_);
}

void SdCardRecordDownloadView::reload()
{
    for (SdCardRecordDownloadItem *row : rows_) {
        rowsLayout_->removeWidget(row);
        // Deletion waits for the event loop, so the old row is hidden now to keep it from showing
        // among the new ones.
        row->hide();
        row->deleteLater(); // a row may be the one whose button called
    }
    rows_.clear();
    for (const SdCardRecordModel::Ptr &record : manager_.dataArr()) {
        auto *row = new SdCardRecordDownloadItem(rowsView_);
        row->configure(record);
        // The captured row stays valid for as long as its button can send, because the button is
        // the row's child.
        connect(row->deleteBtn(), &uikit::CustomButton::clicked, this, [this, row] { rowButtonTapped(row); });
        rowsLayout_->addWidget(row);
        rows_.append(row);
    }
}

void SdCardRecordDownloadView::rowButtonTapped(SdCardRecordDownloadItem *row)
{
    // This copy keeps the record alive through the cancel, even if the manager lets go of it.
    const SdCardRecordModel::Ptr record = row->model();
    if (row->deleteBtn()->isSelected) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(manager_.recordPath()));
        return;
    }
    if (record)
        manager_.cancelDownload(record);
    reload();
}

uikit::AlertView *SdCardRecordDownloadView::showDownloadList(SdCardDownloadManager &manager)
{
    auto *list = new SdCardRecordDownloadView(manager);
    // The rows are filled in before the dialog opens, since nothing else would load them.
    list->reload();
    auto *alert = new uikit::AlertView();
    alert->show(uikit::localized("baseDownload"), QString(), list, uikit::AlertViewTitleType::closeButtonTitle,
                uikit::AlertViewButtonType::noButton);
    return alert;
}

} // namespace pravelo::screen
