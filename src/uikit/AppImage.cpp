/*
 * Turns a picture name into a pixmap from the application's resources and shows it in a label. The
 * .svg is looked for first and the .png only when no .svg exists, so a drawing that cannot be
 * rendered gives a null pixmap, not the bitmap.
 */
#include "uikit/AppImage.h"

#include <QGuiApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/Log.h"

namespace pravelo::uikit {

namespace {

QPixmap renderDrawing(const QString &path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // With a ratio of 2 a 24 x 24 drawing gets 48 x 48 pixels. Setting the ratio before painting
    // keeps the painter in 24 x 24 units, so the target rectangle below is the unscaled size.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace

QPixmap appImage(const QString &name)
{
    const QString drawing = QStringLiteral(":/images/%1.svg").arg(name);
    QPixmap image = QFile::exists(drawing) ? renderDrawing(drawing) : QPixmap(QStringLiteral(":/images/%1.png").arg(name));
    if (image.isNull())
        PV_LOG_WARN("appImage: no image named {}", name.toStdString());
    return image;
}

AppImageView::AppImageView(const QString &name, QWidget *parent)
    : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setScaledContents(true);
    if (!name.isEmpty())
        setImageName(name);
}

void AppImageView::setImageName(const QString &name)
{
    imageName_ = name;
    setPixmap(appImage(name));
}

} // namespace pravelo::uikit
