#include "assist/AudioListEnvironment.h"

namespace pravelo::assist {

devices::QVConnectedService &AudioListEnvironment::connected() const
{
    return service ? *service : *devices::QVConnectedService::shared();
}

} // namespace pravelo::assist
