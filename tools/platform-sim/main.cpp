// The platform peer as a program: serves the recording route on 127.0.0.1 and logs every request
// as JSON lines.
//   pravelo-platform-sim [--port N] [--cert FILE --key FILE] [--log FILE]

#include "platform-sim/PlatformSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "Port on 127.0.0.1 (0: any).", "port", "0"});
    parser.addOption({"cert", "Server certificate (PEM); without it plain HTTP.", "file"});
    parser.addOption({"key", "Server key (PEM).", "file"});
    parser.addOption({"log", "Append every request to this file as JSON lines.", "file"});
    parser.process(app);

    QSslCertificate certificate;
    QSslKey key;
    if (parser.isSet("cert")) {
        QFile c(parser.value("cert"));
        QFile k(parser.value("key"));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the certificate or key\n";
            return 2;
        }
        certificate = QSslCertificate(&c, QSsl::Pem);
        key = QSslKey(&k, QSsl::Rsa, QSsl::Pem);
    }
    pravelo::platformsim::PlatformSim sim;
    if (parser.isSet("log"))
        sim.setLogFile(parser.value("log"));
    if (!sim.start(static_cast<quint16>(parser.value("port").toUInt()), certificate, key)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    QTextStream(stdout) << sim.origin() << Qt::endl;
    return app.exec();
}
