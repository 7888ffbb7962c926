#pragma once
// A Qt string as the UTF-8 std::string the logger and the plain C++ records take.

#include <QString>

#include <string>

namespace pravelo::platform {

inline std::string text(const QString &s) { return s.toStdString(); }

} // namespace pravelo::platform
