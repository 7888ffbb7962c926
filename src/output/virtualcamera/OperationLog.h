#pragma once
// Log records of the virtual camera name the operation as the studio's other platforms name it
// ("render(_:)", "installExtension()"), not the C++ function, so one record reads the same
// whichever of two overloads wrote it.

#include "platform/Log.h"

#define PV_VCAM_LOG(lvl, operation, ...)                                                          \
    do {                                                                                          \
        if (::pravelo::log::shouldLog(lvl))                                                       \
            ::pravelo::log::write(lvl, __FILE__, __LINE__, operation, fmt::format(__VA_ARGS__));   \
    } while (0)
