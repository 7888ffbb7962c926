// The platform peer as a program: serves the recording route on 127.0.0.1 and logs every request
// as JSON lines. With --platforms it also plays Facebook, YouTube and Twitch (their live videos and
// streams on the given nginx-RTMP address), writes the studio's platform file naming itself
// (--config), and answers a control route for trying the studio by hand: GET /sim/state (the
// live videos still live or open), POST /sim/facebook/revoke, /sim/twitch/revoke and /sim/fault
// (form: method, path, fault = delay|silence|close|500|none, ms).
//   pravelo-platform-sim [--port N] [--cert FILE --key FILE] [--log FILE]
//                        [--platforms rtmp://127.0.0.1:1935/live [--config FILE] [--twitch-port N]]

#include "platform-sim/FacebookSim.h"
#include "platform-sim/GoogleSim.h"
#include "platform-sim/PlatformSim.h"
#include "platform-sim/TwitchSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <memory>

namespace {

using namespace pravelo::platformsim;

// The three platforms on one sim, and the control route a person trying the studio uses.
struct PlayedPlatforms {
    // The handlers below capture this and the sim by reference, so the struct must not be moved or
    // copied once built; main keeps it on the heap through a unique_ptr.
    PlayedPlatforms(PlatformSim &sim, const QString &rtmpBase, int twitchPort)
        : facebook(sim, &sim), google(sim), twitch(sim)
    {
        // Begins with the same portal host that studioConfig() writes, so the two have to be
        // changed together.
        facebook.redirectUri = QStringLiteral("https://portal.pravelo.invalid/authuser/api/facebook/authorize/callback/");
        facebook.rtmpBase = rtmpBase;
        google.rtmpBase = rtmpBase;
        twitch.rtmpBase = rtmpBase;
        // The consent page and the token endpoint compare this string exactly with the one the
        // client sends, so the port must be the one studioConfig() writes as redirectPort. Setting
        // it after the TwitchSim is built is early enough, since its handlers read the field on
        // each request.
        twitch.redirectUri = QStringLiteral("http://localhost:%1").arg(twitchPort);
        sim.setRoute("GET", QStringLiteral("/sim/state"), [this](const SimRequest &) {
            // The Twitch figure counts keys handed out, not streams running: it grows by one with
            // each stream key answered and does not drop after a revoke.
            return SimResponse::json({{"facebookCreated", static_cast<int>(facebook.liveVideos().size())},
                                      {"facebookLiveNow", facebook.liveNowCount()},
                                      {"facebookOpen", facebook.openCount()},
                                      {"youtubeStreams", static_cast<int>(google.streamNames().size())},
                                      {"twitchKeys", static_cast<int>(twitch.streamKeys().size())}});
        });
        sim.setRoute("POST", QStringLiteral("/sim/facebook/revoke"), [this](const SimRequest &) {
            facebook.revokeTokens();
            return SimResponse::json({});
        });
        // Both calls are needed. With only the access tokens expired, a client could refresh its
        // way to a new one; with only the refresh tokens revoked, the access token it holds would
        // go on working. A new sign-in through the consent page still succeeds afterwards.
        sim.setRoute("POST", QStringLiteral("/sim/twitch/revoke"), [this](const SimRequest &) {
            twitch.expireAccessTokens();
            twitch.revokeRefreshTokens();
            return SimResponse::json({});
        });
        sim.setRoute("POST", QStringLiteral("/sim/fault"), [&sim](const SimRequest &request) {
            const QUrlQuery form = formOf(request);
            const QString name = form.queryItemValue(QStringLiteral("fault"));
            // Any other name, "none" included, becomes Fault::None, which is how a fault is taken
            // off a route again. The NotJson and PlatformError faults cannot be chosen from here.
            const Fault fault = name == QLatin1String("delay")     ? Fault::Delay
                                : name == QLatin1String("silence") ? Fault::Silence
                                : name == QLatin1String("close")   ? Fault::Close
                                : name == QLatin1String("500")     ? Fault::Status500
                                                                   : Fault::None;
            // The form method=GET&path=/helix/users&fault=delay&ms=3000 sets a Delay of 3000 ms on
            // that route. The method is passed on as typed, without changing its case, and a
            // missing or non-numeric ms counts as 0.
            sim.setFault(form.queryItemValue(QStringLiteral("method")).toLatin1(),
                         form.queryItemValue(QStringLiteral("path")), fault,
                         form.queryItemValue(QStringLiteral("ms")).toInt());
            return SimResponse::json({});
        });
    }

    // The studio's platform file: every host is this sim.
    QJsonObject studioConfig(const QString &origin, int twitchPort) const
    {
        // Ids and secrets are copied from the objects that play the platforms, so the studio
        // presents the values those objects hold. Facebook's portal and site are the exception to
        // the shared origin: they get names under .invalid, a domain reserved so that it never
        // resolves.
        return {{"Facebook", QJsonObject{{"clientId", facebook.clientId},
                                         {"clientSecret", facebook.clientSecret},
                                         {"hosts", QJsonObject{{"graph", origin},
                                                               {"login", origin},
                                                               {"portal", "https://portal.pravelo.invalid"},
                                                               {"site", "https://site.pravelo.invalid"}}}}},
                {"YouTube", QJsonObject{{"clientId", google.clientId},
                                        {"clientSecret", google.clientSecret},
                                        {"hosts", QJsonObject{{"accounts", origin},
                                                              {"oauth2", origin},
                                                              {"userinfo", origin},
                                                              {"youtube", origin}}}}},
                {"Twitch", QJsonObject{{"clientId", twitch.clientId},
                                       {"clientSecret", twitch.clientSecret},
                                       {"redirectPort", twitchPort},
                                       {"hosts", QJsonObject{{"id", origin}, {"api", origin}, {"ingest", origin}}}}}};
    }

    FacebookSim facebook;
    GoogleSim google;
    TwitchSim twitch;
};

} // namespace

// The order matters: the sim listens first, because with port 0 the origin is known only then, and
// the config file needs that origin. Routes can still be added after start(), since connections
// are handled only once app.exec() runs the event loop. Exit code 1 means the port could not be
// opened, 2 that a file could not be read or written.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "Port on 127.0.0.1 (0: any).", "port", "0"});
    parser.addOption({"cert", "Server certificate (PEM); without it plain HTTP.", "file"});
    parser.addOption({"key", "Server key (PEM).", "file"});
    parser.addOption({"log", "Append every request to this file as JSON lines.", "file"});
    parser.addOption({"platforms", "Play Facebook, YouTube and Twitch, pushing to this RTMP address.", "rtmp"});
    parser.addOption({"config", "Write the studio's platform file naming this peer here.", "file"});
    parser.addOption({"twitch-port", "Twitch's registered loopback redirect port.", "port", "17563"});
    // Ends the program by itself for --help or an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    QSslCertificate certificate;
    QSslKey key;
    // --cert decides between HTTPS and HTTP. Given without --key, the empty key name fails to open
    // and the program stops with 2; --key without --cert is ignored.
    if (parser.isSet("cert")) {
        QFile c(parser.value("cert"));
        QFile k(parser.value("key"));
        if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read the certificate or key\n";
            return 2;
        }
        certificate = QSslCertificate(&c, QSsl::Pem);
        // The key is read as RSA in PEM form; a key of another kind gives a null QSslKey.
        key = QSslKey(&k, QSsl::Rsa, QSsl::Pem);
    }
    pravelo::platformsim::PlatformSim sim;
    if (parser.isSet("log"))
        sim.setLogFile(parser.value("log"));
    if (!sim.start(static_cast<quint16>(parser.value("port").toUInt()), certificate, key)) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
        return 1;
    }
    // Declared after sim, so it is destroyed first and the played platforms do not outlive the sim
    // they were given.
    std::unique_ptr<PlayedPlatforms> platforms;
    if (parser.isSet("platforms")) {
        const int twitchPort = parser.value("twitch-port").toInt();
        platforms = std::make_unique<PlayedPlatforms>(sim, parser.value("platforms"), twitchPort);
        // Looked at only together with --platforms, because the ids and secrets to write come from
        // the played platforms.
        if (parser.isSet("config")) {
            QFile config(parser.value("config"));
            // An existing file is replaced whole, so nothing of an earlier run's origin remains.
            // The QFile closes at the end of this block, before the origin is printed.
            if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                config.write(QJsonDocument(platforms->studioConfig(sim.origin(), twitchPort)).toJson()) < 0) {
                QTextStream(stderr) << "cannot write " << config.fileName() << '\n';
                return 2;
            }
        }
    }
    // Printed last and flushed by Qt::endl, so a script that waits for this line learns the chosen
    // port and finds the config file already written.
    QTextStream(stdout) << sim.origin() << Qt::endl;
    return app.exec();
}
