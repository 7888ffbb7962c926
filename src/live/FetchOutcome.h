#pragma once
// How one account's push-address lookup ended, by cause, so that a live start can tell the user
// what failed for that account and what fixes it: sign in again, edit the target, or retry.
//
// A road builds it from a platform reply (`fromReply`): no answer is a network failure, or a
// certificate failure when TLS refused the server; a 401, a Graph error 190 or an OAuth
// "invalid_grant" is an expired or revoked sign-in; any other refusal keeps the platform's own
// message. A road that got a reply without a usable address passes `false`.
//
// Threads: a value; any thread.

#include "media/push/QVLivingInfos.h"

#include <QString>

#include <memory>

namespace pravelo::live {

struct PlatformReply;

struct FetchOutcome {
    enum class Cause {
        None,             // an address was found
        SignInExpired,    // the token was refused or cannot be read: sign in again
        PlatformRefused,  // the platform said no, in platformMessage when it gave one
        Network,          // no answer from the platform
        NoAnswer,         // the platform had not answered when the start gave up
        Certificate,      // TLS refused the platform's certificate
        BadAddress,       // a custom target's address is not rtmp:// or rtmps://
        NotAvailable,     // this studio has no road for the platform
        ServerUnreachable, // the RTMP server could not be reached (nothing listens, no route)
        ServerTimedOut,    // an rtmp:// server did not answer the push in time
        TlsFailed,         // the TLS handshake with an rtmps:// server failed
        TlsTimedOut,       // the TLS handshake (or what follows it) with an rtmps:// server did not finish
        ServerRefused,     // the RTMP server refused the stream at its start (the stream key)
        ServerClosed,      // the RTMP server closed the connection without saying why
        ConnectionDropped, // the connection broke after the stream was up
    };
    enum class Action { None, SignInAgain, EditTarget, Retry };

    Cause cause = Cause::None;
    QString platformMessage; // the platform's own words, never a token
    QString createdLiveId;   // a live video the lookup created on the platform, to end if unused

    // true: found; false: the platform answered without a usable address.
    FetchOutcome(bool ok = true) : cause(ok ? Cause::None : Cause::PlatformRefused) {}
    FetchOutcome(Cause why, QString message = {}) : cause(why), platformMessage(std::move(message)) {}

    bool ok() const { return cause == Cause::None; }
    // The failure a reply stands for (it did not give what was asked).
    static FetchOutcome fromReply(const PlatformReply &reply);
    // The failure of a push, from what its destination reported (FFmpeg's error code and the
    // text "<step>: <description>") and whether its address is rtmps://.
    static FetchOutcome fromPushFailure(const media::QVLivingInfos::Failure &failure, bool secure);
    // What the user does about it.
    Action action() const;
};

// One selected account that did not go live, with its cause.
struct TargetFailure {
    QString type;    // "Facebook", "YouTube", "Twitch", "RTMP"
    QString account; // the account's or target's display name
    FetchOutcome outcome;
    std::shared_ptr<media::QVLivingInfos> target; // its push target, when it has one

    // What fixes it for this target: only a custom target has an address and key to edit; a
    // platform's target whose server refused it is tried again (a new address comes with it).
    FetchOutcome::Action action() const;
    // "Facebook · Ada Example: <why>. <what to do>." in the current language.
    QString text() const;
};

} // namespace pravelo::live
