/*
 * Converts between hex strings and QColor, draws linear gradients into images and writes an image
 * as TIFF into the data folder. The functions share no state. Failures come back as values:
 * unreadable hex counts as the number 0, a gradient that cannot be drawn is a null image and a
 * failed save is an empty string.
 */
#include "uikit/MacroColor.h"

#include <QDir>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>

#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/AppPaths.h"
#include "platform/Log.h"

namespace pravelo::uikit {

using namespace pravelo::platform;

namespace {

// Base-16 number with an optional leading "+" ("-" only for zero); none for anything else or a
// value beyond 64 bits.
std::optional<std::uint64_t> parseHex(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        // The next shift would push out the top four bits, so a value that already uses them is
        // refused. Sixteen significant digits fit, a seventeenth does not, and leading zeros cost
        // nothing.
        if (value > (UINT64_MAX >> 4))
            return std::nullopt;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

QColor colorFromHexString(QStringView hexString, double alpha)
{
    QStringView text = hexString.trimmed();
    if (text.startsWith(u'#'))
        text = text.mid(1).trimmed();
    const std::uint64_t value = parseHex(text).value_or(0);
    auto component = [value](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    // The length of the text decides, not the size of the number: "00FF0080" is green with alpha
    // 128/255. Other lengths use the low 24 bits, so "FFF" reads as 000FFF, which is red 0, green
    // 15, blue 255.
    if (text.size() == 8)
        return QColor::fromRgbF(component(24), component(16), component(8), component(0));
    return QColor::fromRgbF(component(16), component(8), component(0), alpha);
}

QString hexString(const QColor &color)
{
    // The 16-bit components are exact where the float ones are not: 13/255 must give 0D, not 0C.
    const QRgba64 rgba = color.toRgb().rgba64();
    // An 8-bit 13 is held as 13 * 257 = 3341, and 3341 * 255 / 65535 is 13 again. A value between
    // two bytes is cut: 65000 gives 252.9 and so 252.
    auto byte = [](quint16 c) { return static_cast<unsigned>(c) * 255u / 65535u; };
    return QStringLiteral("#%1%2%3")
        .arg(byte(rgba.red()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgba.green()), 2, 16, QLatin1Char('0'))
        .arg(byte(rgba.blue()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::array<double, 4> sRGBComponents(const QColor &color)
{
    float r = 0, g = 0, b = 0, a = 0;
    color.toRgb().getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

QImage gradientImage(const QList<QColor> &colors, const QSizeF &size, double angleDegrees)
{
    if (colors.size() < 2 || size.isEmpty())
        return QImage();
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    // The gradient spans the rectangle along the angle; y grows downwards here, so 90 degrees
    // (upwards) is a negative y step.
    const double radians = angleDegrees * M_PI / 180.0;
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const double w = image.width(), h = image.height();
    // Half the rectangle's extent along the direction, which puts the end colours at its outermost
    // edge or corners. For 200 x 100 this is 100 at 0 degrees, 50 at 90 and about 106 at 45.
    const double halfLength = (std::abs(w * direction.x()) + std::abs(h * direction.y())) / 2.0;
    const QPointF centre(w / 2.0, h / 2.0);
    QLinearGradient gradient(centre - direction * halfLength, centre + direction * halfLength);
    // Three colours stop at 0, 0.5 and 1; the check for two colours above keeps the divisor from
    // being zero.
    for (qsizetype i = 0; i < colors.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]);

    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    return image;
}

QString saveTIFFToDocuments(const QImage &image, const QString &fileName)
{
    const QString folder = pravelo::platform::AppPaths::dataDir();
    if (!QDir().mkpath(folder)) {
        PV_LOG_ERROR("saveTIFFToDocuments: cannot create {}", folder.toStdString());
        return QString();
    }
    const QString path = QDir(folder).filePath(fileName);
    // Written beside the file and put in its place only when complete: a write that fails keeps
    // the picture that was there.
    QSaveFile file(path);
    QImageWriter writer(&file, "tiff");
    // The chain stops at the first failure, so commit() runs only after a complete write. The
    // reason comes from the writer if it recorded one, otherwise from the file, as when opening
    // fails.
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file.errorString();
        PV_LOG_ERROR("saveTIFFToDocuments: cannot write {}: {}", path.toStdString(), reason.toStdString());
        return QString();
    }
    return QUrl::fromLocalFile(path).toString();
}

} // namespace pravelo::uikit
