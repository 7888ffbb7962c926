/*
 * Returns the application id that the build defines as a macro.
 */
#include "devices/QVBundleTool.h"

namespace pravelo::devices {

QString QVBundleTool::bundleID() { return QStringLiteral(PRAVELO_APPLICATION_ID); }

} // namespace pravelo::devices
