/*
 * Gives the service as a reference, so `service` must be set first.
 */
#include "assist/AudioListEnvironment.h"

namespace pravelo::assist {

devices::QVConnectedService &AudioListEnvironment::connected() const
{
    return *service;
}

} // namespace pravelo::assist
