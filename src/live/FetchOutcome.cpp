#include "live/FetchOutcome.h"

#include "live/JsonFields.h"
#include "live/PlatformHttpClient.h"
#include "uikit/L10n.h"

#include <cerrno>

namespace pravelo::live {

namespace {

// The platform's words in its error reply: Graph's error.message, OAuth's error_description,
// Helix's message; empty when it gave none.
QString platformWords(const QJsonObject &object)
{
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
    const QJsonObject error = object.value(QLatin1String("error")).toObject();
    if (json::integer(error, "code") == 190) // Graph: the access token is invalid or expired
        return true;
    return json::text(object, "error") == QStringLiteral("invalid_grant"); // OAuth: refresh token revoked
}

} // namespace

FetchOutcome FetchOutcome::fromReply(const PlatformReply &reply)
{
    if (!reply.answered())
        return {reply.certificateRefused ? Cause::Certificate : Cause::Network};
    const QJsonObject object = reply.object().value_or(QJsonObject());
    if (signInRefused(reply, object))
        return {Cause::SignInExpired};
    return {Cause::PlatformRefused, platformWords(object)};
}

FetchOutcome FetchOutcome::fromPushFailure(int code)
{
    // FFmpeg hands errno values back negated; anything else means the server answered and said no.
    for (const int unreachable : {ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH, ENETUNREACH, ECONNRESET})
        if (code == -unreachable)
            return {Cause::ServerUnreachable};
    return {Cause::ServerRefused};
}

FetchOutcome::Action FetchOutcome::action() const
{
    switch (cause) {
    case Cause::None:
        return Action::None;
    case Cause::SignInExpired:
        return Action::SignInAgain;
    case Cause::BadAddress:
    case Cause::ServerRefused:
        return Action::EditTarget;
    case Cause::PlatformRefused:
    case Cause::Network:
    case Cause::Certificate:
    case Cause::NotAvailable:
    case Cause::ServerUnreachable:
        break;
    }
    return Action::Retry;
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
        why = outcome.platformMessage.isEmpty() ? localized("liveFailNoAddress")
                                                : localized("liveFailPlatformRefused") + QStringLiteral(" \"") +
                                                      outcome.platformMessage + QStringLiteral("\"");
        break;
    case FetchOutcome::Cause::Network:
        why = localized("liveFailNetwork");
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
    }
    const char *actionKey = outcome.action() == FetchOutcome::Action::SignInAgain  ? "liveActionSignInAgain"
                            : outcome.action() == FetchOutcome::Action::EditTarget ? "liveActionEditTarget"
                                                                                   : "liveActionRetry";
    return type + QStringLiteral(" · ") + account + QStringLiteral(": ") + why + QLatin1Char(' ') + localized(actionKey);
}

} // namespace pravelo::live
