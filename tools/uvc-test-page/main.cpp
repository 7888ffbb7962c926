// Opens the UVC control test page in a window of its own. With the maker's USB camera plugged in,
// press the first button to find it, then read, write and reset its power-line frequency,
// brightness and auto-focus; every result goes to the console at debug level. Cross-check the
// values with `v4l2-ctl -d /dev/videoN --list-ctrls`.

#include "camerasettings/UvcDeviceViewController.h"
#include "devices/QVUsbDeviceManager.h"
#include "platform/Log.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    pravelo::log::LogConfig logConfig; // console only
    logConfig.console = true;
    logConfig.level = pravelo::log::Level::Debug;
    pravelo::log::init(logConfig);

    pravelo::devices::QVUsbDeviceManager usb; // the plugged-in cameras the page offers
    pravelo::camerasettings::UvcDeviceViewController::Environment environment;
    environment.usbManager = &usb;
    pravelo::camerasettings::UvcDeviceViewController page(environment);
    page.setWindowTitle(QStringLiteral("UVC controls"));
    page.show();
    const int result = app.exec();
    pravelo::log::shutdown();
    return result;
}
