#pragma once
// Pictures delivered with the application, looked up by name. A drawing (":/images/<name>.svg")
// is rendered sharp at the screen's pixel ratio; a bitmap (":/images/<name>.png") is used as it is.
// AppImageView shows one by name.

#include <QLabel>
#include <QPixmap>
#include <QString>

namespace pravelo::uikit {

// The application's picture `name`, at its own size in device-independent pixels; null (and
// logged) when there is none.
QPixmap appImage(const QString &name);

// An image view that shows an application picture by name, scaled to the view, over a clear
// background, and tells which picture it shows. A name without a picture shows nothing.
class AppImageView : public QLabel {
    Q_OBJECT
public:
    explicit AppImageView(const QString &name = {}, QWidget *parent = nullptr);

    void setImageName(const QString &name);
    // The last name set; empty while none has been.
    QString imageName() const { return imageName_; }

private:
    QString imageName_;
};

} // namespace pravelo::uikit
