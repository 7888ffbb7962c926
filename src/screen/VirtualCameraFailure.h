#pragma once
// What the user is told when the virtual camera cannot be installed: for each way an install
// fails, what to do next, in the interface's language. The installer's own text is for the log.

#include <QString>

namespace pravelo::output {
struct ExtensionError;
}

namespace pravelo::screen {

QString virtualCameraInstallTip(const output::ExtensionError &error);

} // namespace pravelo::screen
