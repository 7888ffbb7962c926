/*
 * Turns the raw failure of a platform request or of a push into a Cause, and a Cause into the
 * advice and the sentence the user reads. fromReply and fromPushFailure classify by the first test
 * that matches, so the order of their tests is part of the result. FetchOutcome::action maps the
 * cause to a remedy; TargetFailure narrows it by the target's type and builds its text from the
 * narrowed one.
 */
#include "live/FetchOutcome.h"

#include "live/JsonFields.h"
#include "live/PlatformHttpClient.h"
#include "uikit/L10n.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace pravelo::live {

namespace {

// The platform's words in its error reply: Graph's error.message, OAuth's error_description,
// Helix's message; empty when it gave none.
QString platformWords(const QJsonObject &object)
{
    // When "error" is missing or a plain string, as in OAuth replies, toObject gives an empty
    // object and the lookup moves on to the next field. The text is cut to 300 characters.
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    for (const auto &text : {json::text(error, "message"), json::text(object, "error_description"),
                             json::text(object, "message")})
        if (text && !text->isEmpty())
            return text->left(300);
    return {};
}

bool signInRefused(const PlatformReply &reply, const QJsonObject &object)
{
    if (reply.status == 401)
        return true;
    // The status alone is not enough: a reply with status 400 and code 190 is a refused sign-in
    // too.
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    if (json::integer(error, "code") == 190) // Graph: the access token is invalid or expired
        return true;
    return json::text(object, "error") == QStringLiteral("invalid_grant"); // OAuth: refresh token revoked
}

} // namespace

FetchOutcome FetchOutcome::fromReply(const PlatformReply &reply)
{
    // Has to come first: without an answer there is neither a status nor a body to judge.
    if (!reply.answered())
        return {reply.certificateRefused ? Cause::Certificate : Cause::Network};
    // A reply without a JSON object is read as an empty one: a 401 is still recognized, and other
    // statuses end as PlatformRefused with no words.
    const QJsonObject object = reply.object().value_or(QJsonObject());
    if (signInRefused(reply, object))
        return {Cause::SignInExpired};
    return {Cause::PlatformRefused, platformWords(object)};
}

FetchOutcome FetchOutcome::fromPushFailure(const media::QVLivingInfos::Failure &failure, bool secure)
{
    // "tls: handshake failed" gives "tls". Without a colon, find returns npos and the whole text
    // is the step.
    const std::string step = failure.text.substr(0, failure.text.find(':'));
    // The write steps are tested before the code: a write that fails with -ETIMEDOUT had a
    // connection, so it must not be reported as an unreachable server.
    const int code = failure.code;
    // Writing failed: the connection was up and broke.
    if (step == "av_interleaved_write_frame" || step == "av_write_frame")
        return {Cause::ConnectionDropped};
    // FFmpeg hands errno values back negated.
    for (const int unreachable : {ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH})
        if (code == -unreachable)
            return {Cause::ServerUnreachable};
    // Tested after the errno values, so a "tls" step that failed with -ECONNREFUSED still counts
    // as unreachable.
    if (step == "tls")
        return {Cause::TlsFailed};
    if (code == AVERROR_EXIT) // the open's watchdog cut it off
        return {secure ? Cause::TlsTimedOut : Cause::ServerTimedOut};
    // The server ended the connection at the start: an RTMP server that refuses a stream's key
    // closes it after the publish request (an I/O error) or says so (FFmpeg's "Server error").
    if (code == AVERROR(EIO) || code == AVERROR(EPERM) || code == AVERROR_UNKNOWN)
        return {Cause::ServerRefused};
    // What is left, for example an end of file at the start.
    return {Cause::ServerClosed};
}

FetchOutcome::Action FetchOutcome::action() const
{
    // There is no default label, so a compiler that checks enum switches can point here when a
    // Cause is added. The causes that break out end in Retry.
    switch (cause) {
    case Cause::None:
        return Action::None;
    case Cause::SignInExpired:
        return Action::SignInAgain;
    case Cause::BadAddress:
    case Cause::ServerRefused:
        return Action::EditTarget;
    case Cause::ServerTimedOut:
    case Cause::TlsFailed:
    case Cause::TlsTimedOut:
    case Cause::ServerClosed:
    case Cause::ConnectionDropped:
    case Cause::PlatformRefused:
    case Cause::Network:
    case Cause::NoAnswer:
    case Cause::Certificate:
    case Cause::NotAvailable:
    case Cause::ServerUnreachable:
        break;
    }
    return Action::Retry;
}

FetchOutcome::Action TargetFailure::action() const
{
    const FetchOutcome::Action fix = outcome.action();
    // The comparison is exact, case included: a type that is not spelled "RTMP" gets Retry.
    if (fix == FetchOutcome::Action::EditTarget && type != QLatin1String("RTMP"))
        return FetchOutcome::Action::Retry;
    return fix;
}

QString TargetFailure::text() const
{
    using uikit::localized;
    QString why;
    switch (outcome.cause) {
    case FetchOutcome::Cause::None:
        return {};
    case FetchOutcome::Cause::SignInExpired:
        why = localized("liveFailSignInExpired");
        break;
    case FetchOutcome::Cause::PlatformRefused:
        // The platform's words are quoted after the localized sentence; without them the text says
        // that no address came.
        why = outcome.platformMessage.isEmpty() ? localized("liveFailNoAddress")
                                                : localized("liveFailPlatformRefused") + QStringLiteral(" \"") +
                                                      outcome.platformMessage + QStringLiteral("\"");
        break;
    case FetchOutcome::Cause::Network:
        why = localized("liveFailNetwork");
        break;
    case FetchOutcome::Cause::NoAnswer:
        why = localized("liveFailNoAnswer");
        break;
    case FetchOutcome::Cause::Certificate:
        why = localized("liveFailCertificate");
        break;
    case FetchOutcome::Cause::BadAddress:
        why = localized("livePushAddressRefused");
        break;
    case FetchOutcome::Cause::NotAvailable:
        why = localized("liveLoginNotConfigured");
        break;
    case FetchOutcome::Cause::ServerUnreachable:
        why = localized("liveFailServerUnreachable");
        break;
    case FetchOutcome::Cause::ServerRefused:
        why = localized("liveFailServerRefused");
        break;
    case FetchOutcome::Cause::ServerTimedOut:
        why = localized("liveFailServerTimedOut");
        break;
    case FetchOutcome::Cause::TlsFailed:
        why = localized("liveFailTlsFailed");
        break;
    case FetchOutcome::Cause::TlsTimedOut:
        why = localized("liveFailTlsTimedOut");
        break;
    case FetchOutcome::Cause::ServerClosed:
        why = localized("liveFailServerClosed");
        break;
    case FetchOutcome::Cause::ConnectionDropped:
        why = localized("liveFailConnectionDropped");
        break;
    }
    // Calls the narrowed action of this struct, not outcome.action(): for a Twitch target with
    // ServerRefused the sentence advises a retry.
    const FetchOutcome::Action fix = action();
    const char *actionKey = fix == FetchOutcome::Action::SignInAgain  ? "liveActionSignInAgain"
                            : fix == FetchOutcome::Action::EditTarget ? "liveActionEditTarget"
                                                                      : "liveActionRetry";
    // Joined with + and not with arg(), so a "%1" in an account name or a platform message stays
    // as it is.
    return type + QStringLiteral(" · ") + account + QStringLiteral(": ") + why + QLatin1Char(' ') + localized(actionKey);
}

} // namespace pravelo::live
