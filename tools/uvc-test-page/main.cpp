// Opens the UVC control test page in a window of its own. With the maker's USB camera plugged in,
// press the first button to find it, then read, write and reset its power-line frequency,
// brightness and auto-focus; every result goes to the console at debug level. Cross-check the
// values with `v4l2-ctl -d /dev/videoN --list-ctrls`.

#include "camerasettings/UvcDeviceViewController.h"
#include "platform/Log.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    pravelo::log::LogConfig logConfig; // console only
    logConfig.console = true;
    logConfig.level = pravelo::log::Level::Debug;
    pravelo::log::init(logConfig);

    pravelo::camerasettings::UvcDeviceViewController page;
    page.setWindowTitle(QStringLiteral("UVC controls"));
    page.show();
    const int result = app.exec();
    pravelo::log::shutdown();
    return result;
}
