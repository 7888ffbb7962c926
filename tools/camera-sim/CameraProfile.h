#pragma once
// Who the simulated camera is, how it behaves, and what state the studio's commands left it in.

#include "camera-sim/CameraSettings.h"
#include "camera-sim/SdCardFiles.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace pravelo::camsim {

// The camera's TLS side: its certificate and key, and the authority whose client certificates it
// accepts (the studio's identity is issued by it).
struct TlsFiles {
    QString certificate;
    QString privateKey;
    QString clientAuthority;
};

// What the camera reports about itself.
struct CameraProfile {
    QString deviceId = QStringLiteral("SIMCAM-0001"); // "fromId" of everything the camera sends
    QString deviceName = QStringLiteral("Tovan Cam SIM");
    QString serialNumber = QStringLiteral("SN20240001");
    QString version = QStringLiteral("1.2.3");
    QString wifiSsid = QStringLiteral("studio-net");
    std::int32_t battery = 87;
    std::int32_t wifiRssi = -48;
    std::int32_t recordState = 0;
    std::int64_t totalSpace = 31914983424;
    std::int64_t usedSpace = 1073741824;
    // Non-empty: the camera asks for this access password ("needPassword" 1).
    QString accessPassword;
};

// How the camera answers one command.
enum class ReplyMode {
    Answer, // as a working camera does
    Refuse, // "code" 1, and the command changes nothing
    Silent, // no answer at all
    Late,   // as a working camera does, Behaviour::lateBy later
};

// Faults and moods of the camera, changeable while it runs.
struct Behaviour {
    // Per command name ("set_sd_record_state"); a command not named is answered.
    QHash<QString, ReplyMode> replyScript;
    // Per command name: the command acts as usual, but its answer carries this "code" instead.
    QHash<QString, int> replyCodes;
    // Per command name: members left out of its answer ("code" among them, or a result).
    QHash<QString, QStringList> omitMembers;
    std::chrono::milliseconds lateBy{300}; // how late a Late answer comes
    bool refuseVerification = false;     // check_device is answered with a failure code
    bool answerHeartbeats = true;        // false: heartbeats go unanswered
    bool silent = false;                 // nothing is answered at all
    bool closeAfterVerification = false; // the connection is closed right after check_device_resp
    // The studio's address as check_device_resp reports it; empty: the address the camera sees.
    QString reportedClientAddress;
    // The file list's "files" goes out as the JSON text of the list instead of the list.
    bool filesAsText = false;
};

// What the studio's commands set.
struct CameraState {
    std::int32_t mute = 0;
    std::int32_t latencyLevel = -1;
    QJsonObject streamRequest; // the last set_stream_resolution, its envelope left out
    std::int32_t sdRecordState = 0; // set_sd_record_state
    QJsonObject recordPreset;       // the last set_record_resolution, its envelope left out
    bool directLive = false;        // the camera's own live push; stop_device_direct_live ends it
    QString directLiveUrl;          // the "liveUrl" of the last accepted start_device_direct_live
    CameraSettings settings;        // what the get commands report and the set commands change
    SdCardFiles sdCard;             // the recordings get_file_list pages through and delete_file removes
    // The access password set_device_password gave (empty: none), over the profile's; a factory
    // reset clears it.
    std::optional<QString> accessPassword;
    bool cardFormatted = false; // format_sd_card: the card reports nothing used from then on
    int resets = 0;             // factory resets done
};

} // namespace pravelo::camsim
