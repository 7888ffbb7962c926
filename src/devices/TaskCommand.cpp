#include "devices/TaskCommand.h"

#include "platform/Log.h"

#include <QProcess>
#include <QStringDecoder>

namespace pravelo::devices {

QString TaskCommand::execCmdWithCmd(const QString &path, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(path);
    if (!arguments.isEmpty())
        process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForStarted(-1)) {
        PV_LOG_ERROR("execCmdWithCmd: cannot start {}: {}", path.toStdString(), process.errorString().toStdString());
        return {};
    }
    // QProcess drains the pipe into its own buffer while it waits, so a command that prints more
    // than the pipe holds still reaches its end.
    process.waitForFinished(-1);
    const QByteArray output = process.readAll();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace pravelo::devices
