#pragma once
// How the camera-settings side reads a camera's replies: strictly. A member counts only when it
// holds a JSON number without a fraction in the 32-bit range; text, fractions and anything else
// count as absent. Success is an integer "code" of 32, nothing else.

#include "devices/QVDeviceImageInfo.h"
#include "devices/QVSocketMessage.h"

#include <QJsonObject>

#include <optional>
#include <span>

namespace pravelo::camerasettings {

inline constexpr int kSuccessCode = 32;

std::optional<int> integerMember(const QJsonObject &reply, const char *member);
bool replySucceeded(const QJsonObject &reply);

// One request of the image read-out and where its reply goes.
struct ImageQuery {
    devices::QVMsgCode code;
    void (*store)(devices::QVDeviceImageInfo &info, const QJsonObject &reply);
};
// The 17 image requests in the order they are sent.
std::span<const ImageQuery> imageQueries();

} // namespace pravelo::camerasettings
