// pravelo-camera-sim: plays one network camera for tests and demos. It serves the TLS control
// protocol on the given address and port, answers the studio's commands, and prints every message
// it receives as one line of JSON on standard output. With a file list it serves an SD card; with
// a discovery port it also answers the studio's LAN search on that port.

#include "camera-sim/ControlServer.h"
#include "camera-sim/DiscoveryResponder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

#ifndef PRAVELO_DEV_CERT_DIR
// Without a directory from the build, the default certificate files are looked for in the working
// directory.
#define PRAVELO_DEV_CERT_DIR "."
#endif

// Works in a fixed order: options, profile, SD card, control port, optional search port, then the
// event loop. A step that fails prints its reason to standard error and ends the program with 1,
// which keeps standard output for the status lines and the JSON messages.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pravelo-camera-sim"));

    const QString certs = QStringLiteral(PRAVELO_DEV_CERT_DIR);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays one network camera: its TLS control protocol."));
    parser.addHelpOption();
    const QCommandLineOption listen({QStringLiteral("l"), QStringLiteral("listen")},
                                    QStringLiteral("Address to listen on."), QStringLiteral("address"),
                                    QStringLiteral("127.0.0.1"));
    // With the default 0 the system picks the port, and the caller learns it from the "listening
    // on" line.
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("Control port (0: any free one)."), QStringLiteral("port"),
                                  QStringLiteral("0"));
    const QCommandLineOption cert(QStringLiteral("cert"), QStringLiteral("Camera certificate (PEM)."),
                                  QStringLiteral("file"), certs + QStringLiteral("/camera.pem"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Camera private key (PEM)."),
                                 QStringLiteral("file"), certs + QStringLiteral("/camera.key"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("Authority of accepted studio certificates."),
                                QStringLiteral("file"), certs + QStringLiteral("/ca.pem"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("Camera id."), QStringLiteral("id"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Camera name."), QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Access password the camera asks for."),
                                      QStringLiteral("password"));
    const QCommandLineOption refuse(QStringLiteral("refuse-verification"),
                                    QStringLiteral("Answer the verification with a failure code."));
    const QCommandLineOption noHeartbeat(QStringLiteral("no-heartbeat-replies"),
                                         QStringLiteral("Leave heartbeats unanswered."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Answer nothing at all."));
    const QCommandLineOption closeAfter(QStringLiteral("close-after-verification"),
                                        QStringLiteral("Close the connection after answering the verification."));
    const QCommandLineOption clientAddress(QStringLiteral("client-address"),
                                           QStringLiteral("Studio address to report in the verification answer."),
                                           QStringLiteral("text"));
    const QCommandLineOption discoveryPort(QStringLiteral("discovery-port"),
                                           QStringLiteral("Answer the LAN search on this UDP port."),
                                           QStringLiteral("port"));
    const QCommandLineOption discoveryInterface(QStringLiteral("discovery-interface"),
                                                QStringLiteral("Network interface to join the search group on."),
                                                QStringLiteral("name"));
    const QCommandLineOption sdFiles(QStringLiteral("sd-files"),
                                     QStringLiteral("JSON array of the recordings on the SD card."), QStringLiteral("file"));
    const QCommandLineOption sdBase(QStringLiteral("sd-base"),
                                    QStringLiteral("Address the recordings' relative URLs are resolved against."),
                                    QStringLiteral("url"));
    parser.addOptions({listen, port, cert, key, ca, id, name, password, refuse, noHeartbeat, silent, closeAfter,
                       clientAddress, discoveryPort, discoveryInterface, sdFiles, sdBase});
    // Handles --help and unknown options itself by printing and exiting, so the code below sees
    // only a command line that parsed.
    parser.process(app);

    pravelo::camsim::CameraProfile profile;
    // An id or name that isn't given keeps the profile's own default, which is why these two are
    // tested first; the password is taken as it is and is empty when the option is absent.
    if (parser.isSet(id))
        profile.deviceId = parser.value(id);
    if (parser.isSet(name))
        profile.deviceName = parser.value(name);
    profile.accessPassword = parser.value(password);

    pravelo::camsim::ControlServer camera(profile, {parser.value(cert), parser.value(key), parser.value(ca)});
    // A reference into the server, so these assignments act on the running camera. They are made
    // before listen, so the first connection already meets the chosen behaviour.
    pravelo::camsim::Behaviour &behaviour = camera.behaviour();
    behaviour.refuseVerification = parser.isSet(refuse);
    // The option is worded as a negative and the field as a positive, hence the inversion.
    behaviour.answerHeartbeats = !parser.isSet(noHeartbeat);
    behaviour.silent = parser.isSet(silent);
    behaviour.closeAfterVerification = parser.isSet(closeAfter);
    behaviour.reportedClientAddress = parser.value(clientAddress);

    // Loaded before the port opens: an unreadable list ends the program before any studio can
    // connect.
    if (parser.isSet(sdFiles)) {
        QString error;
        if (!camera.sdCard().load(parser.value(sdFiles), QUrl(parser.value(sdBase)), &error)) {
            std::fprintf(stderr, "pravelo-camera-sim: %s\n", qPrintable(error));
            return 1;
        }
    }

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // The tests run left to right, so listen is reached only with a number that fits. Without the
    // range check 70000 would be cut to 4464 by the cast and the camera would listen on the wrong
    // port.
    if (!portOk || portNumber > 65535 || !camera.listen(QHostAddress(parser.value(listen)), quint16(portNumber))) {
        std::fprintf(stderr, "pravelo-camera-sim: cannot listen: %s\n",
                     qPrintable(portOk ? camera.errorString() : QStringLiteral("bad port")));
        return 1;
    }
    // The message handler below holds a reference to this stream, so it has to live until the
    // event loop returns.
    QTextStream out(stdout);
    // Prints the port really bound, not the one asked for. Qt::endl flushes, so a program waiting
    // on a pipe gets the line at once.
    out << "listening on " << parser.value(listen) << ':' << camera.port() << Qt::endl;

    // Filled in after listen because the search answer must announce the bound control port, which
    // isn't known earlier when 0 was asked for. The id and name are those of the control server's
    // profile.
    pravelo::camsim::DiscoveryProfile discovery;
    discovery.deviceId = profile.deviceId;
    discovery.deviceName = profile.deviceName;
    discovery.controlAddress = parser.value(listen);
    discovery.controlPort = camera.port();
    pravelo::camsim::DiscoveryResponder responder(discovery);
    if (parser.isSet(discoveryPort)) {
        const uint searchPort = parser.value(discoveryPort).toUInt(&portOk);
        // Without a named interface an invalid default object is passed on, so validity is checked
        // below only when a name was given.
        const QNetworkInterface interface = parser.isSet(discoveryInterface)
                                                ? QNetworkInterface::interfaceFromName(parser.value(discoveryInterface))
                                                : QNetworkInterface();
        // A mistyped name stops the program instead of quietly running the search with no
        // interface chosen.
        if (parser.isSet(discoveryInterface) && !interface.isValid()) {
            std::fprintf(stderr, "pravelo-camera-sim: no interface %s\n", qPrintable(parser.value(discoveryInterface)));
            return 1;
        }
        // Port 0 is refused here, unlike for the control port: the studio sends its search to a
        // number it already has to know.
        const bool goodPort = portOk && searchPort > 0 && searchPort <= 65535;
        // As above, start runs only for a good port, and the message then tells a bad number from
        // a failure reported by the responder.
        if (!goodPort || !responder.start(quint16(searchPort), interface)) {
            std::fprintf(stderr, "pravelo-camera-sim: cannot answer the search: %s\n",
                         qPrintable(goodPort ? responder.errorString() : QStringLiteral("bad port")));
            return 1;
        }
        out << "answering the search on port " << searchPort << Qt::endl;
    }
    // Connected before exec starts the event loop. Compact JSON holds no line breaks, so each
    // message stays on one line, and the flush lets a reader follow them live.
    QObject::connect(&camera, &pravelo::camsim::ControlServer::messageReceived, &camera, [&out](const QJsonObject &message) {
        out << QJsonDocument(message).toJson(QJsonDocument::Compact) << Qt::endl;
    });
    // Refusals go to standard error, so a reader that parses standard output as JSON never meets
    // them.
    QObject::connect(&camera, &pravelo::camsim::ControlServer::handshakeFailed, &camera, [](const QString &reason) {
        std::fprintf(stderr, "pravelo-camera-sim: refused a studio: %s\n", qPrintable(reason));
    });
    return app.exec();
}
