#pragma once
// What the device entity needs of a stream receiver: start and stop. The entity makes its
// receiver through a TransporterFactory, so that tests can put a twin in place of the real
// QVStreamTransporter (one that reports chosen connection states).
//
// Threads: start and stop are called on the entity's queue only.

#include "media/pull/QVStreamTransporter.h"

#include <functional>
#include <memory>
#include <string>

namespace pravelo::devices {

class EntityTransporter {
public:
    virtual ~EntityTransporter() = default;
    // False when the stream could not be opened; nothing runs then.
    virtual bool start() = 0;
    virtual void stop() = 0;
};

using TransporterFactory = std::function<std::unique_ptr<EntityTransporter>(
    const std::string &url, std::weak_ptr<media::QVStreamTransporterDelegate> delegate)>;

// The real receiver: a QVStreamTransporter listening on `url`.
TransporterFactory realTransporterFactory();

} // namespace pravelo::devices
