#pragma once
// The application's identity as the build defines it.

#include <QString>

namespace pravelo::devices {

class QVBundleTool {
public:
    QVBundleTool() = delete;

    // The application id, reverse-DNS ("com.tovan.pravelo").
    static QString bundleID();
};

} // namespace pravelo::devices
