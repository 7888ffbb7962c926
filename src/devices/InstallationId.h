#pragma once
// The installation id: one identifier of this installation, sent as "fromId" in every control and
// discovery message. Kept in the user defaults under "SAVED_UUID" and made on first use.

#include "platform/UserDefaults.h"

#include <QString>

namespace pravelo::devices {

inline constexpr const char *kSavedUuidKey = "SAVED_UUID";

// The stored id, or a new random UUID (36 characters, upper-case, 8-4-4-4-12) stored first.
// First calls from several threads at once store and return one id. The store must not be used
// by another thread at the same moment (UserDefaults is not shared-safe).
QString getUuid(pravelo::platform::UserDefaults &store);

} // namespace pravelo::devices
