#pragma once
// Pictures delivered with the application, looked up by name. A drawing (":/images/<name>.svg")
// is rendered sharp at the screen's pixel ratio; a bitmap (":/images/<name>.png") is used as it is.

#include <QPixmap>
#include <QString>

namespace pravelo::uikit {

// The application's picture `name`, at its own size in device-independent pixels; null (and
// logged) when there is none.
QPixmap appImage(const QString &name);

} // namespace pravelo::uikit
