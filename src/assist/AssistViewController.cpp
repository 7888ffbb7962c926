/*
 * Assembles the panel: the title bar above a stack of three pages, joined by one callback that
 * turns a tag into a page index. The pages must join the stack in tag order.
 */
#include "assist/AssistViewController.h"

#include "assist/AssistTitleBar.h"
#include "assist/AudioListViewController.h"
#include "assist/CameraListViewController.h"
#include "assist/MaterialViewController.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pravelo::assist {

AssistViewController::AssistViewController(AssistPanelOptions options, QWidget *parent) : BaseViewController(parent)
{
    setObjectName(QStringLiteral("assistPanel"));
    setFixedWidth(kWidth);
    resize(kWidth, 672);

    titleBar_ = new AssistTitleBar(options.guide, this);
    tabView_ = new QStackedWidget(this);
    cameraList_ = new CameraListViewController(std::move(options.cameras));
    audioList_ = new AudioListViewController(std::move(options.audio));
    materialList_ = new MaterialViewController(std::move(options.materials));
    materialPage_ = materialList_;
    tabView_->addWidget(cameraList_);
    tabView_->addWidget(audioList_);
    tabView_->addWidget(materialPage_);

    // The callback holds the stack through a guarded pointer, so a call after the stack is
    // destroyed does nothing.
    QPointer<QStackedWidget> tabs(tabView_);
    titleBar_->block = [tabs](int index) {
        if (tabs)
            tabs->setCurrentIndex(index);
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar_);
    layout->addWidget(tabView_, 1);

    // Comes last because it calls `block` at once, which needs the callback set and the pages in
    // place.
    titleBar_->setSelectedIndex(0);
}

} // namespace pravelo::assist
