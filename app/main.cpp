// Entry point of the studio. Kept thin: everything it starts lives in the libraries the tests link.

#include <QCoreApplication>
#include <QTextStream>

#include "AppPaths.h"
#include "FFmpegLogBridge.h"
#include "Log.h"
#include "UserDefaults.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(pravelo::UserDefaults::kOrganization));
    QCoreApplication::setApplicationName(QString::fromLatin1(pravelo::UserDefaults::kApplication));
    QCoreApplication::setApplicationVersion(QStringLiteral(PRAVELO_VERSION));

    pravelo::log::LogConfig logConfig;
    logConfig.directory = pravelo::AppPaths::logDir().toStdString();
#ifndef NDEBUG
    logConfig.console = true;
    logConfig.level = pravelo::log::Level::Debug;
#endif
    pravelo::log::init(logConfig);
    qv::ffmpeg::installLogBridge();
    PV_LOG_INFO("Pravelo {} starting", PRAVELO_VERSION);

    // The main window is not built yet; say so instead of pretending to run.
    QTextStream(stdout) << "Pravelo " << PRAVELO_VERSION << " is built. The studio window does not exist yet.\n"
                        << "Logs: " << QString::fromStdString(pravelo::log::currentFile()) << '\n';
    PV_LOG_INFO("no main window yet, exiting");
    pravelo::log::shutdown();
    return 0;
}
