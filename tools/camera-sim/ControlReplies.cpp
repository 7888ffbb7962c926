/*
 * Turns one message from the studio into the camera's answer, changing the camera's state on the
 * way. answer() applies the scripted behaviour first, then lets workingAnswer() carry out the
 * command, and finally passes the result through scripted(), which may alter the code or drop
 * members. Profile, behaviour and state are held by reference, so they must outlive this object,
 * and changes to them show in the next answer. Sending and delaying are left to the caller.
 */
#include "camera-sim/ControlReplies.h"

#include "camera-sim/StreamPusher.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace pravelo::camsim {

namespace {
// The envelope members the studio adds to every message; the rest is the command's value.
QJsonObject valueOf(QJsonObject head)
{
    // A command's parameters sit in the head beside the envelope. A head with "msg" "set_hue", a
    // "fromId" and "value" 5000 is reduced to just "value" 5000.
    for (const char *member : {"type", "msgValue", "msg", "fromId"})
        head.remove(QLatin1String(member));
    return head;
}
} // namespace

QJsonObject ControlReplies::reply(const QString &command, QJsonObject body) const
{
    return notice(command + QStringLiteral("_resp"), std::move(body));
}

QJsonObject ControlReplies::notice(const QString &name, const QJsonObject &body) const
{
    QJsonObject message{{QStringLiteral("head"), QJsonObject{{QStringLiteral("msg"), name},
                                                             {QStringLiteral("fromId"), profile_.deviceId}}}};
    // A notice without results goes out with a head only, not with an empty "body".
    if (!body.isEmpty())
        message.insert(QStringLiteral("body"), body);
    return message;
}

QString ControlReplies::accessPassword() const
{
    // A stored password wins even when it is an empty string, which means the password was
    // switched off. Only an unset optional falls back to the profile's.
    return state_.accessPassword.value_or(profile_.accessPassword);
}

qint64 ControlReplies::usedSpace() const
{
    if (state_.cardFormatted)
        return 0;
    // With 1073741824 bytes used in the profile and 73741824 freed, this reports 1000000000. The
    // lower bound keeps the report from going negative when more was freed than the profile counts
    // as used.
    return static_cast<qint64>(std::max<std::int64_t>(0, profile_.usedSpace - state_.sdCard.freedBytes));
}

QList<QJsonObject> ControlReplies::answer(const QJsonObject &message, const QString &studioAddress,
                                          const QString &cameraAddress) const
{
    // Comes before anything else, so a silent camera does not act on the command either.
    if (behaviour_.silent)
        return {};
    const QJsonObject head = message.value(QLatin1String("head")).toObject();
    const QString command = head.value(QLatin1String("msg")).toString();
    if (command.isEmpty())
        return {}; // a camera cannot name an answer to a nameless command
    const QJsonObject value = valueOf(head);
    // Silent and Refuse return before workingAnswer() runs, which is what keeps the state
    // unchanged. Late carries the command out now; only the sending waits.
    switch (behaviour_.replyScript.value(command, ReplyMode::Answer)) {
    case ReplyMode::Silent:
        return {};
    case ReplyMode::Refuse:
        return {scripted(command, reply(command, {{QStringLiteral("code"), kFailure}}))};
    case ReplyMode::Answer:
    case ReplyMode::Late: // the control server holds it back
        break;
    }
    QList<QJsonObject> answers = workingAnswer(command, value, studioAddress, cameraAddress);
    for (QJsonObject &answer : answers)
        answer = scripted(command, std::move(answer));
    return answers;
}

// Works on the finished answer, so a scripted failure code does not undo what the command already
// did.
QJsonObject ControlReplies::scripted(const QString &command, QJsonObject answer) const
{
    const auto code = behaviour_.replyCodes.constFind(command);
    const auto omitted = behaviour_.omitMembers.constFind(command);
    if (code == behaviour_.replyCodes.constEnd() && omitted == behaviour_.omitMembers.constEnd())
        return answer;
    QJsonObject body = answer.value(QLatin1String("body")).toObject();
    if (code != behaviour_.replyCodes.constEnd())
        body.insert(QStringLiteral("code"), *code);
    // Omission follows the scripted code, so a command that has both a replacement code and "code"
    // among its omitted members is answered without any code.
    if (omitted != behaviour_.omitMembers.constEnd()) {
        for (const QString &member : *omitted)
            body.remove(member);
    }
    // The body is put back only if something is left in it, so an answer stripped of every member
    // has no "body", just as notice() builds it.
    answer.remove(QLatin1String("body"));
    if (!body.isEmpty())
        answer.insert(QStringLiteral("body"), body);
    return answer;
}

// Const, yet it changes the camera: state_ is a reference, and the constness of this object does
// not reach what it refers to. The named commands come first, then the settings, then a plain
// success for whatever remains.
QList<QJsonObject> ControlReplies::workingAnswer(const QString &command, const QJsonObject &value,
                                                 const QString &studioAddress, const QString &cameraAddress) const
{

    if (command == QLatin1String("check_device")) {
        if (behaviour_.refuseVerification)
            return {reply(command, {{QStringLiteral("code"), kFailure}})};
        const QString reported =
            behaviour_.reportedClientAddress.isEmpty() ? studioAddress : behaviour_.reportedClientAddress;
        return {reply(command, {{QStringLiteral("code"), kSuccess}, {QStringLiteral("client_ip_address"), reported}})};
    }
    if (command == QLatin1String("heartbeat")) {
        if (!behaviour_.answerHeartbeats)
            return {};
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("get_device_info")) {
        // Mixes fixed profile values with ones the studio can change: "needPassword", "usedSpace"
        // and "mic" follow earlier commands, while "recordState" stays the profile's even after
        // set_sd_record_state.
        return {reply(command, {
                                   {QStringLiteral("code"), kSuccess},
                                   {QStringLiteral("deviceName"), profile_.deviceName},
                                   {QStringLiteral("SN"), profile_.serialNumber},
                                   {QStringLiteral("version"), profile_.version},
                                   {QStringLiteral("deviceType"), 1},
                                   {QStringLiteral("needPassword"), accessPassword().isEmpty() ? 0 : 1},
                                   {QStringLiteral("battery"), profile_.battery},
                                   {QStringLiteral("wifiSsid"), profile_.wifiSsid},
                                   {QStringLiteral("wifiRssi"), profile_.wifiRssi},
                                   {QStringLiteral("recordState"), profile_.recordState},
                                   {QStringLiteral("sdExisted"), 1},
                                   {QStringLiteral("totalSpace"), static_cast<qint64>(profile_.totalSpace)},
                                   {QStringLiteral("usedSpace"), usedSpace()},
                                   {QStringLiteral("ip"), cameraAddress},
                                   {QStringLiteral("mic"), state_.settings.mic},
                               })};
    }
    if (command == QLatin1String("check_password")) {
        const bool right = value.value(QLatin1String("password")).toString() == accessPassword();
        return {reply(command, {{QStringLiteral("code"), right ? kSuccess : kFailure}})};
    }
    if (command == QLatin1String("set_video_source_latency")) {
        // A missing or non-numeric level is stored as -1, the value the state starts with.
        state_.latencyLevel = value.value(QLatin1String("level")).toInt(-1);
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("set_stream_resolution")) {
        // Stored before the address is checked, so a refused request can still be seen in the
        // state.
        state_.streamRequest = value;
        // A RIST push goes only to an IP literal and a port; anything else is refused.
        if (value.value(QLatin1String("protocol")).toInt() == 1 &&
            !parseRistUrl(value.value(QLatin1String("ristUrl")).toString()))
            return {reply(command, {{QStringLiteral("code"), kFailure}})};
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("get_mute_state"))
        return {reply(command, {{QStringLiteral("code"), kSuccess}, {QStringLiteral("state"), state_.mute}})};
    if (command == QLatin1String("set_mute_state")) {
        // Normalised to 0 or 1: a state of 2 is kept as 1, and a missing one counts as 0.
        state_.mute = value.value(QLatin1String("state")).toInt() != 0 ? 1 : 0;
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("set_record_resolution")) {
        state_.recordPreset = value;
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("set_sd_record_state")) {
        state_.sdRecordState = value.value(QLatin1String("state")).toInt() != 0 ? 1 : 0;
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("start_device_direct_live")) {
        state_.directLive = true;
        state_.directLiveUrl = value.value(QLatin1String("liveUrl")).toString();
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("get_device_direct_live_state"))
        return {reply(command, {{QStringLiteral("code"), kSuccess}, {QStringLiteral("liveState"), state_.directLive}})};
    if (command == QLatin1String("stop_device_direct_live")) {
        state_.directLive = false;
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("get_file_list")) {
        // A missing page number becomes -1, which keeps it apart from a request for page 0.
        const QJsonArray files = state_.sdCard.page(value.value(QLatin1String("page")).toInt(-1));
        // As text, the list is a JSON string inside the JSON message, so the receiver has to parse
        // it a second time.
        const QJsonValue listed = behaviour_.filesAsText
                                      ? QJsonValue(QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact)))
                                      : QJsonValue(files);
        return {reply(command, {{QStringLiteral("code"), kSuccess}, {QStringLiteral("files"), listed}})};
    }
    if (command == QLatin1String("delete_file")) {
        const bool gone = state_.sdCard.remove(value.value(QLatin1String("fileName")).toString());
        return {reply(command, {{QStringLiteral("code"), gone ? kSuccess : kFailure}})};
    }
    if (command == QLatin1String("set_device_password")) {
        // Any value other than 1, or none, switches the password off, even if the message also
        // carries one.
        const bool on = value.value(QLatin1String("needPassword")).toInt() == 1;
        const QString password = value.value(QLatin1String("password")).toString();
        if (on && password.isEmpty())
            return {reply(command, {{QStringLiteral("code"), kFailure}})};
        // Off is stored as an empty string, not as an unset optional, because unsetting it would
        // bring the profile's password back through accessPassword().
        state_.accessPassword = on ? password : QString();
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("format_sd_card")) {
        // The flag makes usedSpace() report 0 whatever the profile says; emptying the file list
        // alone would not do that.
        state_.cardFormatted = true;
        state_.sdCard.setFiles({});
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("reset")) {
        // Answers, then forgets what the studio set.
        state_.settings = CameraSettings{};
        // An empty string again, so that after a reset no password is asked for even if the
        // profile has one.
        state_.accessPassword = QString();
        ++state_.resets;
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    if (command == QLatin1String("pair_microphone")) {
        state_.settings.mic = 1; // the wireless microphones become the source
        return {reply(command, {{QStringLiteral("code"), kSuccess}})};
    }
    // Comes after the commands above because it recognises only settings. A refusal from it is a
    // body like any other and is sent as it stands, so it does not fall through to the success
    // below.
    if (std::optional<QJsonObject> body = settingsAnswer(command, value, state_.settings))
        return {reply(command, *body)};
    // Any other command of the table is accepted without results.
    return {reply(command, {{QStringLiteral("code"), kSuccess}})};
}

} // namespace pravelo::camsim
