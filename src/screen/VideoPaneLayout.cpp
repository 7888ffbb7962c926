/*
 * Places a 16:9 picture in a pane, covers the pane while no picture arrives, and reports when the
 * camera behind it is gone. The cover's state lives in one atomic flag, which lets the picture
 * thread decide without touching the widget; the widget itself is changed on the main thread.
 */
#include "screen/VideoPaneLayout.h"

#include "devices/QVConnectedService.h"

#include <QWidget>

#include <algorithm>

namespace pravelo::screen {

using devices::QVConnectedService;
using devices::QVDeviceEntity;

void PictureMask::show()
{
    shown_.store(true);
    view_->show();
}

void PictureMask::pictureArrived()
{
    // The exchange lets just one picture after each show() post a call; later ones find false and
    // leave.
    if (!shown_.exchange(false))
        return;
    // The cover is the queued call's context: a pane gone meanwhile takes the call with it.
    QMetaObject::invokeMethod(
        view_,
        [this] {
            // show() may have run since the call was queued; the cover then has to stay for the
            // next picture.
            if (!shown_.load())
                view_->hide();
        },
        Qt::QueuedConnection);
}

QRect fittedVideoRect(QSize pane, int bottomSpace)
{
    const int available = std::max(0, pane.height() - bottomSpace);
    int w = pane.width();
    int h = w * 9 / 16;
    // Too tall for the space, so the height decides: a 1600 x 1000 pane with 200 below has 800
    // left, 900 does not fit, and the result is 1422 x 800 at x 89.
    if (h > available) {
        h = available;
        w = h * 16 / 9;
    }
    return {(pane.width() - w) / 2, (available - h) / 2, w, h};
}

void fillWithColour(QWidget *view, const QColor &colour)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, colour);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}

void onPictureLost(QVConnectedService *cameras, QObject *context, std::function<void()> lost)
{
    if (!cameras)
        return;
    QObject::connect(cameras, &QVConnectedService::connectedServiceDeviceRemoveNotification, context,
                     [cameras, lost] {
                         if (cameras->connectedDevices().empty())
                             lost();
                     });
    QObject::connect(cameras, &QVConnectedService::connectedServiceDeviceDisconnnectedNotification, context,
                     [cameras, lost](QVDeviceEntity *device) {
                         const auto current = cameras->currentDevice();
                         if (device && current && current.get() == device)
                             lost();
                     });
}

} // namespace pravelo::screen
